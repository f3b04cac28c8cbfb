#pragma once
// Removes secrets from texts before they reach the log: the process's command line at the
// top of every log file and the text of secure log records. It searches for known marker
// texts and replaces each secret value by cReplacement; it parses neither XML nor JSON.

#include <cstddef>
#include <string>
#include <vector>

namespace hx {

inline constexpr char cReplacement[] = "<!--      removed - security reasons      -->";

inline constexpr char cStringValueStartMarker[] = "<Val type=\"xs:string\" val=";
inline constexpr char cStringValueEndMarker[] = "/>";
inline constexpr char cArrayValueStartMarker[] = "<Val type=\"sl:array[xs:string]\">";
inline constexpr char cArrayValueEndMarker[] = "</Val>";
inline constexpr char cArrayValueStartMarkerQuoted[] = "&lt;Val type=&quot;sl:array[xs:string]&quot;";
inline constexpr char cArrayValueEndMarkerQuoted[] = "&lt;/Val&gt;";
inline constexpr char cSerializableProxyLoginMarker[] = "type=\"SerializeAbleProxyLogin\"";
inline constexpr char cProxyPasswordInXmlConfigMarker[] = "val=\"net.ProxyPassword\"";
inline constexpr char cProxyPasswordCommandLineMarker[] = "--net.ProxyPassword";
inline constexpr char cProxyPasswordInListMarker[] = "net.ProxyPassword : ";
inline constexpr char cObtainRootRightsInParseLogMarker[] = "command=obtainRootRights , args : ";
inline constexpr char cObtainRootRightsInXmlMarkerQuoted[] = "val=&quot;obtainRootRights&quot;";
inline constexpr char cObtainRootRightsMarker[] = "foo=\"obtainRootRightsRequest\"";
inline constexpr char cInstallRemoteHostInParseLogMarker[] = "command=installRemoteHost , args : ";
inline constexpr char cInstallRemoteHostInXmlMarkerQuoted[] = "val=&quot;installRemoteHost&quot;";
inline constexpr char cGetCredentialPropertiesRequestMarker[] = "foo=\"getCredentialPropertiesRequest\"";
inline constexpr char cOrderToJoinSessionRequestMarker[] = "foo=\"orderToJoinSessionRequest\"";
inline constexpr char cChangeProxyLoginRequestMarker[] = "foo=\"changeProxyLoginRequest\"";
inline constexpr char cRefreshPortalLoginRequestMarker[] = "foo=\"refreshPortalLoginRequest\"";
inline constexpr char cPortalLoginAuthMarker[] = "/auth/login <request>";
inline constexpr char cPortalLoginAuthStartPWMarker[] = "<password>";
inline constexpr char cPortalLoginAuthEndPWMarker[] = "</password>";
inline constexpr char cPortalLoginAuthJSONMarker[] = "server/auth::loginViaUserCredentials\",\"params\":[\"";
inline constexpr char cPortalLoginAuthJSONStartMarker[] = "\",\"";
inline constexpr char cPortalLoginAuthJSONEndMarker[] = "\"],\"id\"";

// Command-line options whose arguments hold a password, and the password's argument number.
inline constexpr char cAccessPasswordCommandLineMarker[] = "--setAccessPassword";
inline constexpr char cSettingsDialogPasswordCommandLineMarker[] = "--setSettingsDialogPassword";
inline constexpr char cEnableLogCommandLineMarker[] = "--enableLog";
inline constexpr int cEnableLogPasswordArgument = 5;
// The account password of start options sent between the product's processes as JSON.
inline constexpr char cProcessPasswordJsonKey[] = "\"mOptions_mPassword\"";

class LogCleaner {
public:
    // The text with every secret it recognises replaced; never fails.
    std::string cleanLogLine(std::string text) const;
    // The words of a command line joined by blanks on one line, a word that holds a blank in
    // quotation marks. A password option's password is replaced by its place among the words,
    // so no part of it stays, whatever characters it holds; every other word is cleaned as a
    // log line, and of the password options it holds also a password after a line break,
    // its control characters and backslashes escaped as printableLine shows them. The value of
    // a server address option loses its password also when it was typed without a scheme
    // ("--gateway user:password@host").
    std::string cleanArguments(const std::vector<std::string>& words) const;

private:
    std::string shownWord(const std::string& word) const;
};

// The building blocks of the cleaning steps.
std::string removeNthValueEntry(int n, std::string text, std::size_t position, const char* start, const char* end);
std::string removePasswordsFromRpcXml(std::string text, const char* marker, const char* start, const char* end, int n);
std::size_t findNthValueEntry(int n, const std::string& text, std::size_t position, const char* marker);
std::string removeProxyPasswordInQuotes(std::string text, const char* marker, const char* quote);
std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, const char* marker);
std::string removeCommandLineArgument(std::string text, const char* option, int argument);
std::string removeJsonStringValue(std::string text, const char* key);
std::string cleanWholeCommand(std::string text, const char* marker, const char* replacement);

// The cleaning steps, in the order cleanLogLine runs them.
std::string cleanSerializableProxyLogin(std::string text);
std::string cleanCommandLine(std::string text);
std::string cleanCapabilitiesServerXmlConfig(std::string text);
std::string cleanProxyXmlConfig(std::string text);
std::string cleanWebApiXmlObtainRootRights(std::string text);
std::string cleanWebApiParsingObtainRootRights(std::string text);
std::string cleanObtainRootRightsRequest(std::string text);
std::string cleanGetCredentialPropertiesRequest(std::string text);
std::string cleanOrderToJoinSessionRequest(std::string text);
std::string cleanChangeProxyLoginRequest(std::string text);
std::string cleanWebApiXmlInstallRemoteHost(std::string text);
std::string cleanWebApiParsingInstallRemoteHost(std::string text);
std::string cleanRefreshPortalLoginRequest(std::string text);
std::string cleanLoginPasswordFromAuthXML(std::string text);
std::string cleanJSONLogin(std::string text);
std::string cleanPasswordOptions(std::string text);
std::string cleanProcessPassword(std::string text);
// The password of every address's user info ("https://user:password@host").
std::string cleanAddressPasswords(std::string text);

} // namespace hx
