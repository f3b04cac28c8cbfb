// Addresses with a user's password, as a log line or the client's command line shows them: the
// input's first byte picks the form, the rest is user, password and host, a line break between
// them. However the password is typed, the cleaned text never shows it; only the forms that read
// as another address, or hold another text the cleaner acts on, are skipped.
#include "log/LogCleaner.h"
#include "log/PrintableText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    return lines;
}

bool holdsAny(const std::string& text, const char* characters)
{
    return text.find_first_of(characters) != std::string::npos;
}

// The words of the form the input's first byte picks, the address given.
std::vector<std::string> wordsOf(uint8_t form, const std::string& address)
{
    switch (form % 4) {
    case 0:
        return {"client", "--gateway", address};
    case 1:
        return {"client", "--updateInfo", "https://" + address};
    case 2:
        return {"client", "--server", "http://" + address};
    default:
        return {"Connecting to http://" + address + " now"};
    }
}

std::string cleaned(uint8_t form, const std::string& address)
{
    const std::vector<std::string> words = wordsOf(form, address);
    return form % 4 == 3 ? hx::LogCleaner().cleanLogLine(words[0]) : hx::LogCleaner().cleanArguments(words);
}

// Whether the password appears in the form's words without it, which then show it by chance.
bool appearsAround(uint8_t form, const std::string& user, const std::string& password, const std::string& host)
{
    std::string around = hx::cReplacement;
    for (const std::string& word : wordsOf(form, user + ":\n@" + host))
        around += " " + word;
    return around.find(password) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<std::string> parts = linesOf(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (parts.size() != 3)
        return 0;
    const std::string& user = parts[0];
    const std::string& password = parts[1];
    const std::string& host = parts[2];
    const bool inLine = data[0] % 4 == 3;
    // A user name holds no separator of the user info, a host no '@'; in a log line a blank or a
    // quote ends the address, so a password there holds none. A command-line word holds no NUL,
    // and one that begins with '-' is an option, no address.
    if (user.empty() || host.empty() || user[0] == '-' || holdsAny(user, ":@/?#\"<> \t\r") || holdsAny(host, "@\r") ||
        (inLine && holdsAny(password, "\"<> \t\r")) || (inLine && holdsAny(host, "\"<> \t")) ||
        user.find('\0') != std::string::npos || (!inLine && (password + host).find('\0') != std::string::npos))
        return 0;
    // Digits before a '/', '?' or '#' read as the port of a host named by the user: the address
    // "host:8080/mail/a@b" has no password.
    const std::size_t firstNonDigit = password.find_first_not_of("0123456789");
    if (firstNonDigit != 0 && firstNonDigit != std::string::npos && holdsAny(password.substr(firstNonDigit, 1), "/?#"))
        return 0;
    // A part that may hold another text the cleaner acts on (an option as "--setAccessPassword",
    // XML, JSON or a parse log's command, each of which holds "--", '"', '<', '&' or these words)
    // loses what that cleaning takes, which may leave the address's own form behind. A command
    // line's words are shown escaped, so there each part is one escaping keeps.
    for (const std::string& part : parts)
        if (part.find("--") != std::string::npos || holdsAny(part, "\"<&") ||
            part.find("ProxyPassword") != std::string::npos || part.find("command=") != std::string::npos ||
            (!inLine && hx::printableLine(part) != part))
            return 0;
    // "user://" is a scheme: "b://x@host" names the host "host" with the user "x".
    if (password.compare(0, 2, "//") == 0)
        return 0;
    // An '@' before the authority's early end is where its host starts: "u:p@s/s@host" names
    // the host "s" with the password "p", as a parser reads it.
    const std::size_t authorityEnd = password.find_first_of("/?#");
    if (authorityEnd != std::string::npos && password.find('@') < authorityEnd)
        return 0;
    // A password short enough to appear by chance elsewhere proves nothing.
    if (password.size() < 4 || appearsAround(data[0], user, password, host))
        return 0;
    // Each replacement becomes a line break, which no password holds, so that the password is
    // not found in a replacement's text and what follows it.
    std::string shown = cleaned(data[0], user + ":" + password + "@" + host);
    const std::string replacement = hx::cReplacement;
    for (std::size_t at = shown.find(replacement); at != std::string::npos; at = shown.find(replacement, at + 1))
        shown.replace(at, replacement.size(), "\n");
    if (shown.find(password) != std::string::npos)
        std::abort();
    return 0;
}
