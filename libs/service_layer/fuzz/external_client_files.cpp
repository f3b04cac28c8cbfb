// The external SFTP client's files made from what the server gave: the input's lines are the
// server's address, the login, the server's host key and the local folder. The XML files parse
// and carry every value they were given, their texts are UTF-8 of characters XML allows with
// only the references XML defines, and the known-hosts text is empty or one line of the name
// and "0x<exponent>,0x<modulus>".
#include "ftp/ExternalClientTexts.h"
#include "transport/Url_w_SSH_Auth.h"
#include "xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && lines.size() < count)
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    lines.resize(count);
    return lines;
}

// The length of the well-formed UTF-8 character of more than one byte at i, else 0.
size_t multiByteCharacterAt(const std::string& text, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || i + length > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (size_t k = i + 2; k < i + length; ++k)
        if ((at(k) & 0xC0) != 0x80)
            return 0;
    return length;
}

// A reference XML defines: one of its five entities or a character reference.
bool isDefinedReferenceAt(const std::string& text, size_t i)
{
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0)
            return true;
    const size_t end = text.find(';', i);
    const bool hex = text.compare(i, 3, "&#x") == 0;
    const size_t digits = i + (hex ? 3 : 2);
    if (text.compare(i, 2, "&#") != 0 || end == std::string::npos || end == digits)
        return false;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    return text.find_first_not_of(allowed, digits) == end;
}

// What a strict reader takes: characters XML allows, in UTF-8, and only defined references.
void expectWellFormedText(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '&' && !isDefinedReferenceAt(text, i))
            std::abort();
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (const size_t length = multiByteCharacterAt(text, i)) {
            if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0)
                std::abort(); // U+FFFE and U+FFFF are no characters of XML
            i += length;
        } else {
            std::abort();
        }
    }
}

bool isPrintableAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

// A field whose value is plain text reads back as that value; the parser here drops a text
// of blanks alone, which a reader of the file keeps.
void expectField(const xml::Node& server, const char* name, const std::string& value)
{
    const xml::Node field = server.child(name);
    if (!field.isValid())
        std::abort();
    const bool blanksOnly = value.find_first_not_of(' ') == std::string::npos;
    if (isPrintableAscii(value) && !blanksOnly && field.text() != value)
        std::abort();
}

bool isLowerHex(const std::string& text)
{
    if (text.empty() || text[0] == '0')
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void expectKnownHostsKey(const std::string& key)
{
    if (key.empty())
        return;
    const size_t comma = key.find(",0x");
    if (key.compare(0, 2, "0x") != 0 || comma == std::string::npos || !isLowerHex(key.substr(2, comma - 2)) ||
        !isLowerHex(key.substr(comma + 3)))
        std::abort();
}

void expectKnownHostsLine(const std::string& line, const sl::Url& server)
{
    if (line.empty())
        return;
    const std::string name = service::knownHostsName(server) + " ";
    if (line.compare(0, name.size(), name) != 0 || line.back() != '\n' || line.find('\n') != line.size() - 1)
        std::abort();
    const std::string key = line.substr(name.size(), line.size() - name.size() - 1);
    if (key.empty())
        std::abort();
    expectKnownHostsKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> lines = linesOf(data, size, 4);
    sl::Url_w_SSH_Auth server(sl::Url(lines[0], lines[1], "", ""));
    server.setServerHostKey(lines[2]);
    const std::string& localDir = lines[3];

    const std::string site = service::createSiteManagerXML(server, localDir);
    expectWellFormedText(site);
    xml::Document document;
    if (document.parse(site.data(), site.size()) != xml::Document::Ok)
        std::abort();
    const xml::Node entry = document.child("FileZilla3").child("Servers").child("Server");
    expectField(entry, "Host", server.getServer());
    expectField(entry, "Port", server.getPort());
    expectField(entry, "User", server.getLogin());
    expectField(entry, "Name", server.getLogin());
    expectField(entry, "LocalDir", localDir);

    const std::string settings = service::createFileZillaXML(server);
    expectWellFormedText(settings);
    xml::Document settingsDocument;
    if (settingsDocument.parse(settings.data(), settings.size()) != xml::Document::Ok)
        std::abort();

    expectKnownHostsKey(service::knownHostsKey(lines[2]));
    expectKnownHostsLine(service::createFilezillaPuttyRegContent(server), server);
    return 0;
}
