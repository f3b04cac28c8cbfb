// Postings of the session chat from other processes filed into the XML session log: LOG
// postings with fewer tokens than their event reads, any event number, chat lines and
// comments. The input is one posting per line: the type (the first byte modulo 4), then the
// tokens separated by "|". Whatever they hold, nothing is read past a posting's last token,
// the file holds the printed document and that text reads back as XML.
#include "SessionLogRig.h"

#include "domainmodel/chat/Posting.h"
#include "xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (std::string::size_type at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace application::dm;
    SessionLogRig rig;
    int second = 0;
    for (const std::string& line : split(std::string(reinterpret_cast<const char*>(data), size), '\n')) {
        if (line.empty())
            continue;
        Posting posting;
        posting.postType = static_cast<PostType>(static_cast<unsigned char>(line[0]) % 4);
        posting.senderName = "C";
        posting.time = DateTime(1425291073 + second++, 0);
        const std::string rest = line.substr(1);
        if (!rest.empty())
            posting.tokens = split(rest, '|');
        rig.writer->logPosting(posting);
    }
    rig.writer->writeXML_ToFile();
    const std::string printed = rig.printedLog();
    std::ifstream in(rig.paths->logFile().GetCanonicalPath(), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written != printed)
        std::abort();
    xml::Document reread;
    if (reread.parse(written.data(), written.size()) != xml::Document::Ok)
        std::abort();
    return 0;
}
