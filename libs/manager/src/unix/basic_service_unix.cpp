#include "unix/basic_service_unix.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace hx::basic_service {
namespace {

const char* const kSourcePath = "libs/manager/src/unix/basic_service_unix";
constexpr size_t kDisplayStringLength = 255;
constexpr size_t kHostNameLength = 255;

// os-release values may be quoted; a backslash keeps the character after it.
std::string unquote(const std::string& value)
{
    std::string text = value;
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

std::map<std::string, std::string> osReleaseValues(const std::string& osRelease)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(osRelease);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line[0] != '#')
            values[line.substr(0, equals)] = unquote(line.substr(equals + 1));
    }
    return values;
}

std::string readOsRelease()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            return text.str();
        }
    }
    return {};
}

std::string numericAddress(const sockaddr* address, socklen_t length, int& error)
{
    char text[NI_MAXHOST] = {};
    error = getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    return error == 0 ? text : std::string();
}

} // namespace

bool IsMacOsX() { return true; }
bool IsUnix() { return true; }
bool IsLinux() { return true; }
bool IsWindows() { return false; }
bool IsWin95() { return false; }
bool IsWinNT() { return false; }
bool IsWinNT_4_0() { return false; }
bool IsAtLeastWinNT_2000() { return false; }
bool IsAtLeastWinNT_XP() { return false; }
bool IsAtLeastWinNT_Vista() { return false; }
bool IsRunningInWow64() { return false; }
bool IsVistaElevated() { return threading::isElevated(); }
bool IsRunningAsService() { return threading::isRunningAsService(); }
bool IsRunningAsAdmin() { return threading::isRunningAsAdmin(); }
bool IsRunningAsRemoteSession(int session) { return threading::isRunningAsRemoteSession(session); }
bool CannotSwitchDesktop() { return false; }
bool IsSupportingTransparentWindows() { return false; }
bool IsSupportingAlphaTransparencyWindows() { return false; }
bool isAeroEnabled() { return false; }
void disableAero() {}
void enableAero() {}
void SwitchMonitorOff() {}
void SwitchMonitorOn() {}
threading::LOGON_SESSION_ID GetStartSession() { return threading::getStartSession(); }
threading::LOGON_SESSION_ID GetCurrentInputSession() { return threading::getCurrentInputSession(); }
bool IsSessionActive(int session) { return threading::isSessionActive(session); }
bool IsCurrentSessionStartSession() { return true; }
bool IsWindowVisible(uintptr_t) { return true; }
void GetWindowText(uintptr_t, std::string& text) { text = "unknown"; }
std::string GetLocaleName() { return "en-US"; }

int VersionMajor()
{
    FullLog(LogError) << "VersionMajor not implemented on OSX\n";
    return 0;
}

int VersionMinor()
{
    FullLog(LogError) << "VersionMinor not implmeneted on OSX\n";
    return 0;
}

bool LoadVersionInformation(std::string& name, unsigned int& major, unsigned int& minor, unsigned int& build,
                            unsigned int& revision, int)
{
    name = "macOsX";
    major = minor = build = 0;
    revision = leadingNumber(io::getModuleVersion(io::getProcessPathWithName()));
    return true;
}

bool LoadVersionInformationByName(std::string& name, unsigned int& major, unsigned int& minor, unsigned int& build,
                                  unsigned int& revision, const std::string&)
{
    return LoadVersionInformation(name, major, minor, build, revision, 0);
}

ErrorID LogOffUser() { return sl_GeneralException; }
ErrorID LockSession() { return sl_GeneralException; }
std::string GetUniqueSystemIdentification() { return {}; }
std::string GetUniqueUserIdentification() { return {}; }
std::string ExtractAuthenticodeCertificates(const std::string&) { return {}; }
std::string ExtractAuthenticodeCertificatesToTempFiles(const std::string&) { return {}; }
bool LoadClipboardWithString(const std::string&) { return false; }

bool LoadClipboardWithUtf8String(const std::string&)
{
    FullLog(LogError).site(kSourcePath, __LINE__) << "TODO: LoadClipbaordWithUtf8String, implement me!\n";
    return false;
}

std::string expandEnvironmentStrings(const std::string& text) { return text; }
std::string getDefaultBrowserDisplayString() { return "Linux Browser"; }

std::string getOSDisplayString()
{
    utsname system{};
    return osDisplayString(readOsRelease(), uname(&system) == 0 ? system.release : "");
}

std::string osDisplayString(const std::string& osRelease, const std::string& kernelRelease)
{
    auto values = osReleaseValues(osRelease);
    std::string name = values["PRETTY_NAME"];
    if (name.empty())
        name = values["NAME"];
    if (name.empty())
        name = "Linux";
    int kernel[3] = {0, 0, 0};
    std::sscanf(kernelRelease.c_str(), "%d.%d.%d", &kernel[0], &kernel[1], &kernel[2]);
    char text[kDisplayStringLength + 1];
    std::snprintf(text, sizeof text, "%s, kernel %d.%d.%d", name.c_str(), kernel[0], kernel[1], kernel[2]);
    return text;
}

unsigned int leadingNumber(const std::string& versionText)
{
    return static_cast<unsigned int>(std::strtoul(versionText.c_str(), nullptr, 10));
}

std::string GetUserName()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return found->pw_name;
}

std::string shortHostName(const std::string& hostName)
{
    return hostName.substr(0, hostName.find('.'));
}

std::string GetHostName()
{
    char name[kHostNameLength + 1] = {};
    if (gethostname(name, kHostNameLength) != 0)
        return {};
    return shortHostName(name);
}

std::string firstIPv4Address(const std::string& hostName)
{
    if (hostName.empty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answers = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &answers) != 0)
        return {};
    int error = 0;
    std::string address = numericAddress(answers->ai_addr, answers->ai_addrlen, error);
    freeaddrinfo(answers);
    return address;
}

std::string GetLocalIPAddress()
{
    return firstIPv4Address(GetHostName());
}

bool ResolveDNSName(const std::string& hostName, std::string& address)
{
    addrinfo* answers = nullptr;
    const int resolveError = getaddrinfo(hostName.c_str(), nullptr, nullptr, &answers);
    if (resolveError != 0) {
        FullLog(LogProfile).site(kSourcePath, __LINE__)
            << "[ConnectionInfoLog] error resolving " << hostName << " err=" << resolveError << "\n";
        return false;
    }
    int error = 0;
    const std::string numeric = numericAddress(answers->ai_addr, answers->ai_addrlen, error);
    freeaddrinfo(answers);
    if (error != 0) {
        FullLog(LogProfile).site(kSourcePath, __LINE__)
            << "[ConnectionInfoLog] invalid adress " << hostName << " reverse error= " << error << "\n";
        return false;
    }
    address = numeric;
    return true;
}

void Init()
{
    InitCrashHandler();
}

void InitCrashHandler() {}

} // namespace hx::basic_service
