#include "log/LogCleaner.h"

#include "log/PrintableText.h"
#include "tools/StringTools.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace hx {
namespace {

constexpr std::size_t npos = std::string::npos;
constexpr char cQuotEntity[] = "&quot;";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Characters that the command-line tokenizer treats as gaps between arguments.
bool isArgumentGap(char c) { return isBlank(c) || std::strchr(",;()+|=", c) != nullptr; }

bool startsWithAt(const std::string& text, std::size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Position just past a quoted stretch that starts at `at` ('"' or "&quot;"); npos when at
// is no quote, the end of the text when the quote is never closed.
std::size_t pastQuoted(const std::string& text, std::size_t at)
{
    const char* quote = text[at] == '"' ? "\"" : startsWithAt(text, at, cQuotEntity) ? cQuotEntity : nullptr;
    if (!quote)
        return npos;
    const std::size_t length = std::strlen(quote);
    const std::size_t close = text.find(quote, at + length);
    return close == npos ? text.size() : close + length;
}

// Past the "/* ... */" comment at `at` (to the end of the text when it is never closed); npos
// when none starts there. The option reader takes a comment for no word at all.
std::size_t pastComment(const std::string& text, std::size_t at)
{
    if (!startsWithAt(text, at, "/*"))
        return npos;
    const std::size_t close = text.find("*/", at + 2);
    return close == npos ? text.size() : close + 2;
}

// End of the word at `at`: it runs to a gap or a comment (or, with blanksOnly, to a blank),
// quoted stretches and replacements made by an earlier step included whole.
std::size_t wordEnd(const std::string& text, std::size_t at, bool blanksOnly)
{
    while (at < text.size() && !(blanksOnly ? isBlank(text[at]) : isArgumentGap(text[at]))) {
        if (!blanksOnly && pastComment(text, at) != npos)
            break;
        if (startsWithAt(text, at, cReplacement)) {
            at += sizeof cReplacement - 1;
            continue;
        }
        const std::size_t quoted = pastQuoted(text, at);
        at = quoted == npos ? at + 1 : quoted;
    }
    return at;
}

// What a line end is to an option's arguments: in a log record the end of the command line,
// whose next line holds no arguments of it; within one command-line word a gap like a blank,
// as the start that reads the word as options splits it.
enum class LineEnds { EndArguments, PartWords };

bool endsArguments(char c, LineEnds lineEnds) { return lineEnds == LineEnds::EndArguments && isLineEnd(c); }

// Skips the gaps and comments up to the next word, or line end that ends the arguments.
std::size_t skipGaps(const std::string& text, std::size_t at, LineEnds lineEnds)
{
    while (at < text.size()) {
        const std::size_t comment = pastComment(text, at);
        if (comment != npos)
            at = comment;
        else if (isArgumentGap(text[at]) && !endsArguments(text[at], lineEnds))
            ++at;
        else
            break;
    }
    return at;
}

// Start of the given argument (1 for the first) after `at`; npos when the text, its line
// (as lineEnds says) or the option's arguments (at the next "--" option) end before it.
std::size_t argumentStart(const std::string& text, std::size_t at, int argument, LineEnds lineEnds)
{
    for (int index = 1;; ++index) {
        at = skipGaps(text, at, lineEnds);
        if (at >= text.size() || endsArguments(text[at], lineEnds))
            return npos;
        if (index == argument)
            return at;
        if (startsWithAt(text, at, "--"))
            return npos;
        at = wordEnd(text, at, false);
    }
}

void replaceRange(std::string& text, std::size_t from, std::size_t to)
{
    text.replace(from, to - from, cReplacement);
}

// The closing quote of a JSON string whose opening quote is at `open`; the end of the text
// when it is never closed.
std::size_t jsonStringClose(const std::string& text, std::size_t open)
{
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at;
    }
    return text.size();
}

// A word that starts an option on the command line: "--name", or "-abc" for one-letter options.
bool isOptionWord(const std::string& word) { return word.size() >= 2 && word[0] == '-'; }

struct PasswordOption {
    const char* word;
    int argument;
};
constexpr PasswordOption cPasswordOptions[] = {
    {cProxyPasswordCommandLineMarker, 1},
    {cAccessPasswordCommandLineMarker, 1},
    {cSettingsDialogPasswordCommandLineMarker, 1},
    {cEnableLogCommandLineMarker, cEnableLogPasswordArgument},
};

// The argument number of the password that follows the option word; 0 when it takes none.
int passwordArgumentOf(const std::string& optionWord)
{
    for (const PasswordOption& option : cPasswordOptions)
        if (optionWord == option.word)
            return option.argument;
    return 0;
}

// A word that a joined command line shows in quotation marks, so that the words can be told apart.
bool holdsBlank(const std::string& word) { return word.find_first_of(" \t") != npos; }

// Every occurrence's argument of that number replaced.
std::string removeArgument(std::string text, const char* option, int argument, LineEnds lineEnds)
{
    const std::size_t optionLength = std::strlen(option);
    for (std::size_t at = text.find(option); at != npos; at = text.find(option, at + 1)) {
        const std::size_t start = argumentStart(text, at + optionLength, argument, lineEnds);
        if (start == npos)
            continue;
        // The whole blank-separated stretch goes, so a value the tokenizer would split at
        // a comma or a quote does not leave a piece behind.
        const std::size_t end = wordEnd(text, start, true);
        if (text.compare(start, end - start, cReplacement) != 0)
            replaceRange(text, start, end);
    }
    return text;
}

// The passwords of the password options a command-line word holds, found across its line ends.
std::string removePasswordsAcrossLineEnds(std::string word)
{
    for (const PasswordOption& option : cPasswordOptions)
        word = removeArgument(std::move(word), option.word, option.argument, LineEnds::PartWords);
    return word;
}

// Where an address stands: within a log line, where a blank or a character that no address
// holds unescaped ends it, or as a whole command-line word, which may hold a blank that the
// address's password was typed with.
enum class AddressIn { Line, Word };

// The end of the authority (user info and host) of an address whose authority starts at `at`:
// its path, query or fragment, or the end of the address.
std::size_t authorityEnd(const std::string& text, std::size_t at, AddressIn in)
{
    const std::size_t end = text.find_first_of(in == AddressIn::Line ? "/?#\"<> \t\r\n" : "/?#", at);
    return end == npos ? text.size() : end;
}

// The end of the address itself, path and all.
std::size_t addressEnd(const std::string& text, std::size_t at, AddressIn in)
{
    const std::size_t end = in == AddressIn::Line ? text.find_first_of("\"<> \t\r\n", at) : npos;
    return end == npos ? text.size() : end;
}

// A port: one digit at least, since an empty one is what a password that begins with '/', '?'
// or '#' leaves between the colon and the authority's early end.
bool isPort(const std::string& text, std::size_t from, std::size_t to)
{
    return from < to && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                    text.begin() + static_cast<std::ptrdiff_t>(to),
                                    [](char c) { return c >= '0' && c <= '9'; });
}

// An empty port before the path, whose '@' (at `late`) then ends no password, as an '@' before
// the colon has ended the user info already ("sftp://user@host:/path/a@b"). Without one, a path
// up to its '@' cannot be told from a password that begins with a '/' ("https://u:/p/w@host"):
// it goes as a password would, since a log that lost a path is the smaller harm.
bool isEmptyPortBeforePath(const std::string& text, std::size_t userInfo, std::size_t colon)
{
    return text.find('@', userInfo) < colon;
}

// Where the host of an address starts after its user info: the last '@' of the authority, as
// the password may hold an '@' itself. A password typed with a '/', '?' or '#' ends the
// authority early as a parser reads it, yet is still a password: without an '@' in the
// authority the user info runs to the last '@' of the address, unless what follows the colon
// there is a port, or an empty one after a user info that ended before it.
std::size_t hostStart(const std::string& text, std::size_t userInfo, std::size_t colon, AddressIn in)
{
    const std::size_t authority = authorityEnd(text, userInfo, in);
    const std::size_t host = text.rfind('@', authority - 1);
    if (host != npos && host > colon)
        return host;
    if (authority == text.size() || isPort(text, colon + 1, authority))
        return npos;
    const std::size_t end = addressEnd(text, userInfo, in);
    const std::size_t late = text.rfind('@', end - 1);
    if (late == npos || late < authority)
        return npos;
    const bool emptyPort = colon + 1 == authority;
    return emptyPort && isEmptyPortBeforePath(text, userInfo, colon) ? npos : late;
}

constexpr char cAuthorityStart[] = "://";

// The password of the user info that starts at `userInfo` replaced, when there is one: it runs
// from the first ':' of the user info to where the host starts.
void removeUserInfoPassword(std::string& text, std::size_t userInfo, AddressIn in)
{
    const std::size_t authority = authorityEnd(text, userInfo, in);
    const std::size_t colon = text.find(':', userInfo);
    if (colon == npos || colon >= authority)
        return;
    const std::size_t host = hostStart(text, userInfo, colon, in);
    if (host != npos && colon + 1 < host)
        replaceRange(text, colon + 1, host);
}

// Every "scheme://user:password@host" with its password replaced.
std::string removeAddressPasswords(std::string text, AddressIn in)
{
    for (std::size_t at = text.find(cAuthorityStart); at != npos; at = text.find(cAuthorityStart, at + 1))
        removeUserInfoPassword(text, at + sizeof cAuthorityStart - 1, in);
    return text;
}

// Options whose argument is a server address, which the start completes with a scheme when it
// was typed without one: "user:password@host" is then an address with user info, as curl reads
// it. Only there is such a word taken for one, since a log line's "a:b@c" is mostly none.
constexpr const char* cServerAddressOptions[] = {"--gateway", "--updateInfo"};

bool takesServerAddress(const std::string& optionWord)
{
    return std::any_of(std::begin(cServerAddressOptions), std::end(cServerAddressOptions),
                       [&](const char* option) { return optionWord == option; });
}

bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Whether an address starts with its scheme ("https://"), after the quotation mark of an option
// text: a "://" further on, in the query of one typed without a scheme, starts none.
bool startsWithScheme(const std::string& address)
{
    const std::size_t begin = address.compare(0, 1, "\"") == 0 ? 1 : 0;
    const std::size_t end = address.find(cAuthorityStart, begin);
    return end != npos && end > begin && std::isalpha(static_cast<unsigned char>(address[begin])) &&
           std::all_of(address.begin() + static_cast<std::ptrdiff_t>(begin),
                       address.begin() + static_cast<std::ptrdiff_t>(end), isSchemeCharacter);
}

// A server address option's value, with the password of the user info it starts with replaced
// when it was typed without a scheme (one with a scheme is cleaned as every address is).
std::string removeSchemelessAddressPassword(std::string address)
{
    if (!startsWithScheme(address))
        removeUserInfoPassword(address, 0, AddressIn::Word);
    return address;
}

} // namespace

std::size_t findNthValueEntry(int n, const std::string& text, std::size_t position, const char* marker)
{
    std::size_t hit = npos;
    for (int found = 0; found < n; ++found) {
        hit = text.find(marker, found == 0 ? position : hit + 1);
        if (hit == npos)
            return npos;
    }
    return hit;
}

std::string removeNthValueEntry(int n, std::string text, std::size_t position, const char* start, const char* end)
{
    const std::size_t hit = findNthValueEntry(n, text, position, start);
    if (hit == npos)
        return text;
    const std::size_t close = text.find(end, hit);
    replaceRange(text, hit, close == npos ? text.size() : close + std::strlen(end));
    return text;
}

std::string removePasswordsFromRpcXml(std::string text, const char* marker, const char* start, const char* end, int n)
{
    for (std::size_t at = text.find(marker); at != npos; at = text.find(marker, at + 1)) {
        // Without an n-th value after this marker there is none after any later one either.
        if (findNthValueEntry(n, text, at, start) == npos)
            break;
        text = removeNthValueEntry(n, std::move(text), at, start, end);
    }
    return text;
}

std::string removeProxyPasswordInQuotes(std::string text, const char* marker, const char* quote)
{
    const std::size_t markerLength = std::strlen(marker);
    const std::size_t quoteLength = std::strlen(quote);
    for (std::size_t at = text.find(marker); at != npos; at = text.find(marker, at + 1)) {
        const std::size_t open = text.find(quote, at);
        if (open == npos || open - at >= markerLength + 4)
            continue;
        // A quote that is never closed hides the rest of the text.
        const std::size_t close = text.find(quote, open + 1);
        replaceRange(text, open, close == npos ? text.size() : close + quoteLength);
    }
    return text;
}

// A command line is one line: the words of the next line of a record are no arguments of it.
std::string removeCommandLineArgument(std::string text, const char* option, int argument)
{
    return removeArgument(std::move(text), option, argument, LineEnds::EndArguments);
}

std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, const char* marker)
{
    return removeCommandLineArgument(std::move(text), marker, 1);
}

std::string removeJsonStringValue(std::string text, const char* key)
{
    const std::size_t keyLength = std::strlen(key);
    for (std::size_t at = text.find(key); at != npos; at = text.find(key, at + 1)) {
        std::size_t open = at + keyLength;
        while (open < text.size() && (isBlank(text[open]) || text[open] == ':'))
            ++open;
        if (open >= text.size() || text[open] != '"')
            continue;
        const std::size_t close = jsonStringClose(text, open);
        if (close > open + 1 && text.compare(open + 1, close - open - 1, cReplacement) != 0)
            replaceRange(text, open + 1, close);
    }
    return text;
}

std::string cleanWholeCommand(std::string text, const char* marker, const char* replacement)
{
    const std::size_t at = text.find(marker);
    if (at == npos)
        return text;
    // Nothing of the arguments is kept, not even their first character.
    text.resize(at + std::strlen(marker));
    return text += replacement;
}

std::string cleanSerializableProxyLogin(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cSerializableProxyLoginMarker, cStringValueStartMarker,
                                     cStringValueEndMarker, 3);
}

std::string cleanCommandLine(std::string text)
{
    text = removeProxyPasswordInQuotes(std::move(text), cProxyPasswordCommandLineMarker, "\"");
    text = removeProxyPasswordInQuotes(std::move(text), cProxyPasswordCommandLineMarker, cQuotEntity);
    return fuzzyRemoveProxyPasswordWithoutQuotes(std::move(text), cProxyPasswordCommandLineMarker);
}

std::string cleanCapabilitiesServerXmlConfig(std::string text)
{
    return removeProxyPasswordInQuotes(std::move(text), cProxyPasswordInListMarker, "'");
}

std::string cleanProxyXmlConfig(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cProxyPasswordInXmlConfigMarker, cArrayValueStartMarker,
                                     cArrayValueEndMarker, 1);
}

std::string cleanWebApiXmlObtainRootRights(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cObtainRootRightsInXmlMarkerQuoted,
                                     cArrayValueStartMarkerQuoted, cArrayValueEndMarkerQuoted, 1);
}

std::string cleanWebApiParsingObtainRootRights(std::string text)
{
    // The argument list's layout is not fixed, so all of it goes, as for installRemoteHost.
    return cleanWholeCommand(std::move(text), cObtainRootRightsInParseLogMarker, cReplacement);
}

std::string cleanObtainRootRightsRequest(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cObtainRootRightsMarker, cStringValueStartMarker,
                                     cStringValueEndMarker, 3);
}

std::string cleanGetCredentialPropertiesRequest(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cGetCredentialPropertiesRequestMarker,
                                     cStringValueStartMarker, cStringValueEndMarker, 2);
}

std::string cleanOrderToJoinSessionRequest(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cOrderToJoinSessionRequestMarker, cStringValueStartMarker,
                                     cStringValueEndMarker, 2);
}

std::string cleanChangeProxyLoginRequest(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cChangeProxyLoginRequestMarker, cStringValueStartMarker,
                                     cStringValueEndMarker, 3);
}

std::string cleanWebApiXmlInstallRemoteHost(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cInstallRemoteHostInXmlMarkerQuoted,
                                     cArrayValueStartMarkerQuoted, cArrayValueEndMarkerQuoted, 1);
}

std::string cleanWebApiParsingInstallRemoteHost(std::string text)
{
    return cleanWholeCommand(std::move(text), cInstallRemoteHostInParseLogMarker, cReplacement);
}

std::string cleanRefreshPortalLoginRequest(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cRefreshPortalLoginRequestMarker, cStringValueStartMarker,
                                     cStringValueEndMarker, 2);
}

std::string cleanLoginPasswordFromAuthXML(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cPortalLoginAuthMarker, cPortalLoginAuthStartPWMarker,
                                     cPortalLoginAuthEndPWMarker, 1);
}

std::string cleanJSONLogin(std::string text)
{
    return removePasswordsFromRpcXml(std::move(text), cPortalLoginAuthJSONMarker, cPortalLoginAuthJSONStartMarker,
                                     cPortalLoginAuthJSONEndMarker, 2);
}

std::string cleanPasswordOptions(std::string text)
{
    text = removeCommandLineArgument(std::move(text), cAccessPasswordCommandLineMarker, 1);
    text = removeCommandLineArgument(std::move(text), cSettingsDialogPasswordCommandLineMarker, 1);
    return removeCommandLineArgument(std::move(text), cEnableLogCommandLineMarker, cEnableLogPasswordArgument);
}

std::string cleanProcessPassword(std::string text)
{
    return removeJsonStringValue(std::move(text), cProcessPasswordJsonKey);
}

std::string cleanAddressPasswords(std::string text)
{
    return removeAddressPasswords(std::move(text), AddressIn::Line);
}

std::string LogCleaner::cleanLogLine(std::string text) const
{
    using Step = std::string (*)(std::string);
    static constexpr Step cSteps[] = {
        cleanSerializableProxyLogin,        cleanCommandLine,
        cleanCapabilitiesServerXmlConfig,   cleanProxyXmlConfig,
        cleanWebApiXmlObtainRootRights,     cleanWebApiParsingObtainRootRights,
        cleanObtainRootRightsRequest,       cleanGetCredentialPropertiesRequest,
        cleanOrderToJoinSessionRequest,     cleanChangeProxyLoginRequest,
        cleanWebApiXmlInstallRemoteHost,    cleanWebApiParsingInstallRemoteHost,
        cleanRefreshPortalLoginRequest,     cleanLoginPasswordFromAuthXML,
        cleanJSONLogin,                     cleanPasswordOptions,
        cleanProcessPassword,               cleanAddressPasswords,
    };
    for (Step step : cSteps)
        text = step(std::move(text));
    return text;
}

std::string LogCleaner::shownWord(const std::string& word) const
{
    // Cleaned first, as the cleaning's markers match the text itself, not its escaped form;
    // then escaped, so that a line break in the word neither starts a line of the caller's
    // choice in the log nor splits the command line, which a log file's first line holds. A
    // word is no log record: a line break in it parts the words of an option line that another
    // start reads from it, so a password after one goes as well, and an address that is the
    // whole word loses a password with a blank in it.
    return printableLine(removePasswordsAcrossLineEnds(removeAddressPasswords(cleanLogLine(word), AddressIn::Word)));
}

std::string LogCleaner::cleanArguments(const std::vector<std::string>& words) const
{
    std::string joined;
    int passwordArgument = 0;
    bool serverAddressOption = false;
    int argument = 0;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (isOptionWord(word)) {
            passwordArgument = passwordArgumentOf(word);
            serverAddressOption = takesServerAddress(word);
            argument = 0;
        } else {
            ++argument;
        }
        if (at > 0)
            joined += ' ';
        if (argument > 0 && argument == passwordArgument) {
            joined += cReplacement;
            continue;
        }
        const std::string shown =
            shownWord(argument == 1 && serverAddressOption ? removeSchemelessAddressPassword(word) : word);
        joined += holdsBlank(word) ? std::addQuotationMarks(shown) : shown;
    }
    return joined;
}

} // namespace hx
