#pragma once
// Queries of the operating system about itself, the machine and the user, the few actions
// only some platforms offer, and the crash report. Nothing here keeps state. On Linux the
// system version comes from uname and /etc/os-release, the user from the user database and
// names are resolved with getaddrinfo; what Linux cannot do gets a fixed answer.
//
// This build takes the platform role the shared code knows as the Mac one: IsMacOsX() is
// true (beside IsLinux()), and the version's platform word stays "macOsX", which recordings
// store.

#include "ErrorID.h"
#include "threading/LoginSessions.h"

#include <cstdint>
#include <string>

namespace hx::basic_service {

bool IsMacOsX();
bool IsUnix();
bool IsLinux();
bool IsWindows();
bool IsWin95();
bool IsWinNT();
bool IsWinNT_4_0();
bool IsAtLeastWinNT_2000();
bool IsAtLeastWinNT_XP();
bool IsAtLeastWinNT_Vista();
bool IsRunningInWow64();
// Whether the process runs with root's rights.
bool IsVistaElevated();
bool IsRunningAsService();
bool IsRunningAsAdmin();
bool IsRunningAsRemoteSession(int session);
bool CannotSwitchDesktop();
bool IsSupportingTransparentWindows();
bool IsSupportingAlphaTransparencyWindows();
bool isAeroEnabled();
// Do nothing here.
void disableAero();
void enableAero();
void SwitchMonitorOff();
void SwitchMonitorOn();
threading::LOGON_SESSION_ID GetStartSession();
threading::LOGON_SESSION_ID GetCurrentInputSession();
bool IsSessionActive(int session);
bool IsCurrentSessionStartSession();
bool IsWindowVisible(uintptr_t window);
// Sets the text to "unknown".
void GetWindowText(uintptr_t window, std::string& text);
std::string GetLocaleName();
// 0, after an error record: the numbers have no meaning outside Windows.
int VersionMajor();
int VersionMinor();
// The platform word "macOsX" and 0, 0, 0 and the leading number of the running program's
// version ("15.0.0.0" gives 15). Always true.
bool LoadVersionInformation(std::string& name, unsigned int& major, unsigned int& minor, unsigned int& build,
                            unsigned int& revision, int moduleIndex);
bool LoadVersionInformationByName(std::string& name, unsigned int& major, unsigned int& minor, unsigned int& build,
                                  unsigned int& revision, const std::string& moduleName);
// Not available here: sl_GeneralException, so callers see the action as failed.
ErrorID LogOffUser();
ErrorID LockSession();
// Empty texts here.
std::string GetUniqueSystemIdentification();
std::string GetUniqueUserIdentification();
std::string ExtractAuthenticodeCertificates(const std::string& path);
std::string ExtractAuthenticodeCertificatesToTempFiles(const std::string& path);
// False, nothing copied.
bool LoadClipboardWithString(const std::string& text);
bool LoadClipboardWithUtf8String(const std::string& text);
// An unchanged copy.
std::string expandEnvironmentStrings(const std::string& text);
std::string getDefaultBrowserDisplayString();
// "<distribution>, kernel <major>.<minor>.<patch>", at most 255 characters.
std::string getOSDisplayString();
// The login name of the process's real user; empty when the user database has none.
std::string GetUserName();
// The host name cut before its first ".".
std::string GetHostName();
// The first IPv4 address of the short host name; empty when it has none.
std::string GetLocalIPAddress();
// The numeric address of the first answer for the host name. False, with address unchanged
// and a profile record, when the name cannot be resolved.
bool ResolveDNSName(const std::string& hostName, std::string& address);

// The pieces the queries are made of.
std::string shortHostName(const std::string& hostName);
// The display string of an /etc/os-release text and a kernel release ("6.1.0-18-amd64").
std::string osDisplayString(const std::string& osRelease, const std::string& kernelRelease);
unsigned int leadingNumber(const std::string& versionText);
std::string firstIPv4Address(const std::string& hostName);

void Init();
// Installs nothing: a crash ends the process without a crash-info file.
void InitCrashHandler();
// Installs the crash report for SIGSEGV and SIGBUS.
void InstallCrashHandler();
// Writes "Killed by signal <name>" to the standard error, the crash report into
// "<home>/quv_crash_info.txt" with the home folder that HOME named when the handler was
// installed (or to the standard error without HOME or file) and aborts.
// Async-signal-safe: no allocation, no locks, plain system calls.
[[noreturn]] void SignalHandler(const char* signalName);
// The backtrace block: stack size, one line per frame and the calling thread. False, and the
// rest left out, when a line of it could not be written.
bool PrintBackTrace(int fd);

} // namespace hx::basic_service

// A system signal handler: SIGBUS and SIGSEGV go to SignalHandler, others do nothing.
extern "C" void signal_handler_callback(int signal);
