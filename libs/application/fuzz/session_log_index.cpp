// "sessions10.xml" texts found in a base folder, written there by other processes or tools,
// when a session starts. A text that reads as an index of session logs gets exactly one more
// "SessionRef" and keeps its earlier ones; any other text, one whose values hold a zero byte
// (a reference to U+0000) among them, stays byte for byte as it was.
#include "SessionLogRig.h"

#include "domainmodel/chat/Posting.h"
#include "xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The "SessionRef" elements of the text's "SessionLog" root, or -1 when the text is no index.
int entriesOf(const std::string& text)
{
    xml::Document document;
    if (document.parse(text.data(), text.size()) != xml::Document::Ok || document.holdsZeroByte())
        return -1;
    const xml::Node root = document.child("SessionLog");
    if (!root.isValid())
        return -1;
    int count = 0;
    for (xml::Node entry = root.child("SessionRef"); entry.isValid(); entry = entry.next("SessionRef"))
        ++count;
    return count;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace application::dm;
    const std::string index = fuzzBaseFolder() + "/sessions10.xml";
    const std::string before(reinterpret_cast<const char*>(data), size);
    std::ofstream(index, std::ios::binary | std::ios::trunc) << before;
    SessionLogRig rig;
    Posting start;
    start.postType = LOG;
    start.senderName = "System";
    start.tokens = {"S", "ROLE_SUPPORTER", "4"};
    rig.writer->logPosting(start);

    const std::string after = fileText(index);
    const int earlier = before.empty() ? 0 : entriesOf(before);
    if (earlier < 0 ? after != before : entriesOf(after) != earlier + 1)
        std::abort();
    return 0;
}
