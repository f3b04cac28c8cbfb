#include "ftp/ExternalClientTexts.h"

#include "mem/Base64.h"
#include "tools/Escaping.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

namespace service {

namespace {

const std::string cXmlBegin = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<FileZilla3>\n";
const std::string cXmlEnd = "</FileZilla3>";
const std::string cSshHostKeyPrefix = "rsa2@";
const std::string cRsaKeyType = "ssh-rsa";
// The external client's logon type that asks for the password at each connection.
const std::string cAskForPassword = "2";

// A byte that XML cannot carry would make the client refuse the whole file: it stands as U+FFFD.
std::string escaped(const std::string& text)
{
    std::string out;
    std::makeStringXMLConform(out, hx::tools::withXmlCharactersOnly(text));
    return out;
}

std::string indent(int level)
{
    return std::string(static_cast<size_t>(level), '\t');
}

std::string element(int level, const std::string& name, const std::string& value)
{
    return indent(level) + "<" + name + ">" + escaped(value) + "</" + name + ">\n";
}

std::string setting(const std::string& name, const std::string& value)
{
    return indent(2) + "<Setting name=\"" + escaped(name) + "\">" + escaped(value) + "</Setting>\n";
}

// The SSH wire form of a public key: length-prefixed strings and numbers.
class KeyBlobReader {
public:
    explicit KeyBlobReader(std::string blob) : mBlob(std::move(blob)) {}

    bool next(std::string& field)
    {
        if (mBlob.size() - mAt < 4)
            return false;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(mBlob[mAt++]);
        if (length > mBlob.size() - mAt)
            return false;
        field = mBlob.substr(mAt, length);
        mAt += length;
        return true;
    }

private:
    std::string mBlob;
    size_t mAt = 0;
};

// A positive number's bytes (big-endian) in lowercase hexadecimal without leading zeros;
// empty for zero or a negative number.
std::string hexNumber(const std::string& bytes)
{
    if (bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 0x80))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    const size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? std::string() : hex.substr(first);
}

// The base64 word that follows "ssh-rsa" among the text's words.
std::string base64AfterKeyType(const std::string& text)
{
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        if (word == cRsaKeyType)
            return words >> word ? word : std::string();
    return {};
}

bool isBase64(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '/' || c == '=';
    });
}

// A server or port text that keeps the known-hosts line one line of three parts.
bool isPlainWord(const std::string& text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](unsigned char c) {
        return c <= ' ' || c == 0x7f;
    });
}

bool isDecimal(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string createFileZillaXML(const sl::Url& socks5)
{
    return cXmlBegin + indent(1) + "<Settings>\n" + setting("Proxy type", "2") +
           setting("Proxy host", socks5.getServer()) + setting("Proxy port", socks5.getPort()) +
           setting("Disable update check", "0") + setting("Update Check", "0") +
           setting("Prompt password change", "1") + setting("Greeting version", "3.10.3") + indent(1) +
           "</Settings>\n" + cXmlEnd;
}

std::string createSiteManagerXML(const sl::Url_w_SSH_Auth& server, const std::string& localDir)
{
    const std::vector<std::pair<std::string, std::string>> fields{
        {"Host", server.getServer()},
        {"Port", server.getPort()},
        {"Protocol", "1"},
        {"Type", "0"},
        {"User", server.getLogin()},
        {"Logontype", cAskForPassword},
        {"TimezoneOffset", "0"},
        {"PasvMode", "MODE_DEFAULT"},
        {"MaximumMultipleConnections", "0"},
        {"EncodingType", "Auto"},
        {"BypassProxy", "0"},
        {"Name", server.getLogin()},
        {"LocalDir", localDir},
    };
    std::string text = cXmlBegin + indent(1) + "<Servers>\n" + indent(2) + "<Server>\n";
    for (const auto& [name, value] : fields)
        text += element(3, name, value);
    // The site's own text, the name the site list shows, follows its last field.
    text += indent(3) + "<SyncBrowsing>0</SyncBrowsing>" + escaped(server.getLogin()) + "\n";
    return text + indent(2) + "</Server>\n" + indent(1) + "</Servers>\n" + cXmlEnd;
}

std::string knownHostsKey(const std::string& openSshKey)
{
    const std::string word = base64AfterKeyType(openSshKey);
    if (!isBase64(word))
        return {};
    KeyBlobReader blob(hx::mem::Base64::decodeText(word));
    std::string type, exponent, modulus;
    if (!blob.next(type) || type != cRsaKeyType || !blob.next(exponent) || !blob.next(modulus))
        return {};
    const std::string e = hexNumber(exponent);
    const std::string n = hexNumber(modulus);
    if (e.empty() || n.empty())
        return {};
    return "0x" + e + ",0x" + n;
}

std::string knownHostsName(const sl::Url& server)
{
    return cSshHostKeyPrefix + server.getPort() + ":" + server.getServer();
}

std::string createFilezillaPuttyRegContent(const sl::Url_w_SSH_Auth& server)
{
    const std::string key = knownHostsKey(server.getServerHostKey());
    if (key.empty() || !isPlainWord(server.getServer()) || !isDecimal(server.getPort()))
        return {};
    return knownHostsName(server) + " " + key + "\n";
}

} // namespace service
