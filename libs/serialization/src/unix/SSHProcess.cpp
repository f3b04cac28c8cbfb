#include "unix/SSHProcess.h"

#include "io/unix/ProcessFolders.h"
#include "log/FullLog.h"
#include "threading/Threads.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"
#include "unix/SSHError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sl {

namespace {

constexpr const char* kSshProcessSite = "libs/serialization/src/unix/SSHProcess";
constexpr int kSocketPollMs = 25;

void logError(int line, const std::string& text)
{
    hx::FullLog{hx::LogError}.site(kSshProcessSite, line) << text << std::endl;
}

// A new file only this user can read, inside a private folder of its own.
bool writePrivateFile(const char* prefix, const std::string& content, std::string& path)
{
    if (hx::threading::unix_tools::randomFilename(hx::io::ProcessFolders::patternForNewFolder(prefix), path))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    size_t written = 0;
    while (fd >= 0 && written < content.size()) {
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    const bool ok = fd >= 0 && ::close(fd) == 0 && written == content.size();
    if (!ok)
        hx::threading::ManagedProcessBase::deleteFileAndClearString(&path);
    return ok;
}

// A known-hosts line is "[@marker] hosts type key [comment]", its fields apart at blanks or tabs.
constexpr const char* kFieldBlanks = " \t";

// The line with its host field replaced by the alias, or with the alias put before a line that
// is only "type key": a key's Base64 text starts "AAAA", which no key type does.
std::string lineUnderAlias(const std::string& line, const std::string& alias)
{
    size_t hosts = line.find_first_not_of(kFieldBlanks);
    if (hosts == std::string::npos || line[hosts] == '#')
        return line;
    if (line[hosts] == '@')
        hosts = line.find_first_not_of(kFieldBlanks, line.find_first_of(kFieldBlanks, hosts));
    const size_t hostsEnd = line.find_first_of(kFieldBlanks, hosts);
    if (hostsEnd == std::string::npos)
        return line;
    const size_t next = line.find_first_not_of(kFieldBlanks, hostsEnd);
    if (next != std::string::npos && line.compare(next, 4, "AAAA") == 0)
        return line.substr(0, hosts) + alias + " " + line.substr(hosts);
    return line.substr(0, hosts) + alias + line.substr(hostsEnd);
}

// With an alias ssh looks the pinned key up under the alias alone, while the configured line may
// name the host as ssh writes it for a port other than 22, "[host]:port".
std::string filedUnderAlias(const std::string& knownHosts, const std::string& alias)
{
    std::string result;
    for (size_t start = 0; start < knownHosts.size();) {
        const size_t end = std::min(knownHosts.find('\n', start), knownHosts.size());
        result += lineUnderAlias(knownHosts.substr(start, end - start), alias);
        if (end < knownHosts.size())
            result += '\n';
        start = end + 1;
    }
    return result;
}

bool allOf(const std::string& text, bool (*allowed)(char))
{
    for (const char c : text)
        if (!allowed(c))
            return false;
    return true;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isUserChar(char c)
{
    return isAlnum(c) || c == '.' || c == '_' || c == '-';
}

// Names, IPv4 and IPv6 addresses (with or without brackets).
bool isHostChar(char c)
{
    return isUserChar(c) || c == ':' || c == '[' || c == ']';
}

// A path as one value of an ssh option: ssh splits option values at blanks unless they are
// quoted, reads backslash escapes inside quotes and expands "%" in key and known-hosts paths.
std::string quotedOptionPath(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A host as a forwarding's field: ssh parts the fields at colons, so it reads an IPv6
// address there only in brackets.
std::string forwardingHost(const std::string& host)
{
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

} // namespace

const char* const SSHProcess::kKeyFilePrefix = "/tmp/melko_Key_";
const char* const SSHProcess::kKnownHostFilePrefix = "/tmp/melko_KnownHost_";
const char* const SSHProcess::kControlSocketPrefix = "/tmp/melko_SSH_Socket_";

std::string SSHProcess::ListeningSetting::toString() const
{
    return mHost.empty() ? std::to_string(mPort) : forwardingHost(mHost) + ":" + std::to_string(mPort);
}

std::string SSHProcess::ForwardingSetting::toString() const
{
    return mListen.toString() + ":" + forwardingHost(mTargetHost) + ":" + std::to_string(mTargetPort);
}

SSHProcess::SSHProcess() : ManagedProcessBase(true, false) {}

SSHProcess::~SSHProcess()
{
    deleteKeyFile();
    deleteServerPublicKeyFile();
    if (mControlMaster)
        deleteControlSocket();
}

std::string SSHProcess::executablePath()
{
    return "/usr/bin/ssh";
}

bool SSHProcess::isSafeHost(const std::string& host)
{
    return !host.empty() && host.front() != '-' && allOf(host, isHostChar);
}

bool SSHProcess::isSafeUser(const std::string& user)
{
    return user.empty() || (user.front() != '-' && allOf(user, isUserChar));
}

bool SSHProcess::privateKeyIsPath() const
{
    return !mPrivateKeyText.empty() && mPrivateKeyText.compare(0, 10, "-----BEGIN") != 0;
}

hx::ErrorID SSHProcess::constructCall(hx::threading::CommandLineConstructor& line)
{
    if (mHost.empty()) {
        logError(__LINE__, "No host given");
        return hx::hx_WrongParameter;
    }
    // Whatever reaches the argument vector from configuration must not read as an option.
    if (!isSafeHost(mHost) || !isSafeUser(mUser) || !(mHostKeyAlias.empty() || isSafeHost(mHostKeyAlias))) {
        logError(__LINE__, "Refused host, user or host key alias");
        return hx::hx_WrongParameter;
    }
    if (mPort < 1 || mPort > 65535) {
        logError(__LINE__, "Refused port " + std::to_string(mPort));
        return hx::hx_WrongParameter;
    }
    // Without its key file ssh would offer the user's own keys to the server instead. A copy
    // that cannot be written (a full or read-only /tmp) says nothing about the key itself.
    if (!mPrivateKeyText.empty() && !privateKeyIsPath() && !generateKeyFile())
        return hx::hx_CouldNotCreateFile;
    // ssh expands "${NAME}" in a key path and has no escape for it.
    if (privateKeyIsPath() && mPrivateKeyText.find("${") != std::string::npos) {
        logError(__LINE__, "Refused key path that ssh would expand");
        return hx::sl_WrongSSHTunnelCredentials;
    }
    // Without its pinned host key ssh would hold to the user's own known hosts and settings.
    if (!mServerHostKeyText.empty() && !generateServerPublicKeyfile())
        return hx::hx_CouldNotCreateFile;
    if (mControlMaster)
        setControlSocketIfNotYetSet();
    appendOwnSettings(line);
    if (mControlCommand.empty())
        constructCommandLineInto(line);
    else
        constructControlCommandInto(line);
    return hx::NoError;
}

// ssh reads neither the user's ~/.ssh/config nor the system's file, whose settings for every
// host (a proxy command, other keys, another port, more known-hosts files) would steer or break
// the product's own connection: each option it needs stands on its command line, the port too,
// as a "Port" line would otherwise move port 22.
void SSHProcess::appendOwnSettings(hx::threading::CommandLineConstructor& line) const
{
    line.mArguments.insert(line.mArguments.end(), {"-F", "/dev/null", "-p", std::to_string(mPort)});
}

void SSHProcess::constructCommandLineInto(hx::threading::CommandLineConstructor& line) const
{
    auto& words = line.mArguments;
    const std::string key = privateKeyIsPath() ? mPrivateKeyText : mKeyFilePath;
    if (!key.empty())
        words.insert(words.end(), {"-o", "IdentityFile=" + quotedOptionPath(key), "-o", "IdentitiesOnly=yes"});
    words.insert(words.end(), {"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no"});
    if (!mUser.empty())
        words.push_back("-oUser=" + mUser);
    if (mNoCommand)
        words.push_back("-N");
    if (mBackground)
        words.push_back("-f");
    if (mControlMaster) {
        words.push_back("-M");
        if (mControlSocketPath.empty())
            logError(__LINE__, "Bad: Being control master, but no control socket set");
        words.insert(words.end(), {"-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7"});
    } else {
        words.insert(words.end(), {"-o", "ExitOnForwardFailure=yes"});
    }
    if (!mControlSocketPath.empty())
        words.insert(words.end(), {"-S", mControlSocketPath});
    appendForwardings(line);
    appendHostKeyChecking(line);
    if (mNoHostIpCheck)
        words.insert(words.end(), {"-o", "CheckHostIP=no"});
    words.insert(words.end(), {"--", mHost});
    if (!mRemoteCommand.empty())
        words.push_back(mRemoteCommand);
}

// A client of the master: it hands the forwarding to the master and ends, or ("proxy") holds
// it itself over the master's connection, running no command, until that connection ends; it
// never opens a connection of its own, so it can neither fall back to another port nor offer
// other keys.
void SSHProcess::constructControlCommandInto(hx::threading::CommandLineConstructor& line) const
{
    auto& words = line.mArguments;
    words.insert(words.end(), {"-o", "BatchMode=yes", "-S", mControlSocketPath, "-O", mControlCommand});
    if (mControlCommand == "proxy")
        words.insert(words.end(), {"-N", "-o", "ExitOnForwardFailure=yes"});
    appendForwardings(line);
    words.insert(words.end(), {"--", mHost});
}

void SSHProcess::appendForwardings(hx::threading::CommandLineConstructor& line) const
{
    auto& words = line.mArguments;
    if (!mDynamicForwardingSocket.empty())
        words.insert(words.end(), {"-D", mDynamicForwardingSocket});
    if (mLocalForwarding.mListen.mPort != 0)
        words.insert(words.end(), {"-L", mLocalForwarding.toString()});
    if (mRemoteForwarding.mListen.mPort != 0)
        words.insert(words.end(), {"-R", mRemoteForwarding.toString()});
}

// The given known-hosts file is the only one: without a configuration ssh still reads the
// system's /etc/ssh/ssh_known_hosts, where another key for the server would pass the pin, or,
// while the check is skipped, count as a changed key that turns the forwardings off.
void SSHProcess::appendHostKeyChecking(hx::threading::CommandLineConstructor& line) const
{
    auto& words = line.mArguments;
    const auto onlyKnownHosts = [&words](const std::string& path, const char* strictness) {
        words.insert(words.end(), {"-o", "StrictHostKeyChecking=" + std::string(strictness), "-o",
                                   "UserKnownHostsFile=" + path, "-o", "GlobalKnownHostsFile=/dev/null"});
    };
    if (mSkipHostKeyCheck) {
        if (!mKnownHostsFilePath.empty())
            logError(__LINE__, "Bad: skipping host key while a host key is set!");
        onlyKnownHosts("/dev/null", "no");
        return;
    }
    if (!mKnownHostsFilePath.empty())
        onlyKnownHosts(quotedOptionPath(mKnownHostsFilePath), "yes");
    else if (!mKnownHostsFile.empty())
        onlyKnownHosts(quotedOptionPath(mKnownHostsFile), "accept-new");
    if (!mHostKeyAlias.empty())
        words.insert(words.end(), {"-o", "HostKeyAlias=" + mHostKeyAlias});
}

bool SSHProcess::generateKeyFile()
{
    if (writePrivateFile(kKeyFilePrefix, mPrivateKeyText, mKeyFilePath))
        return true;
    logError(__LINE__, "Very bad, cannot create key file");
    return false;
}

bool SSHProcess::generateServerPublicKeyfile()
{
    const std::string pinned =
        mHostKeyAlias.empty() ? mServerHostKeyText : filedUnderAlias(mServerHostKeyText, mHostKeyAlias);
    if (writePrivateFile(kKnownHostFilePrefix, pinned, mKnownHostsFilePath))
        return true;
    logError(__LINE__, "Very bad, cannot create key file");
    return false;
}

// The socket's name lies in a folder only this user can enter, so no one else can plant a
// socket there between the reservation and ssh's bind.
void SSHProcess::setControlSocketIfNotYetSet()
{
    if (!mControlSocketPath.empty())
        return;
    if (hx::threading::unix_tools::randomFilename(hx::io::ProcessFolders::patternForNewFolder(kControlSocketPrefix),
                                                  mControlSocketPath))
        logError(__LINE__, "Could not generate socket file");
}

void SSHProcess::deleteKeyFile()
{
    deleteFileAndClearString(&mKeyFilePath);
}

void SSHProcess::deleteServerPublicKeyFile()
{
    deleteFileAndClearString(&mKnownHostsFilePath);
}

void SSHProcess::deleteControlSocket()
{
    if (mControlSocketPath.empty())
        return;
    // ssh removes its socket when it ends; then only the private folder is left.
    if (!hx::threading::unix_tools::socketExists(mControlSocketPath)) {
        const auto slash = mControlSocketPath.rfind('/');
        ::rmdir(mControlSocketPath.substr(0, slash).c_str());
        mControlSocketPath.clear();
        return;
    }
    deleteFileAndClearString(&mControlSocketPath);
}

hx::ErrorID SSHProcess::controlSocketExists() const
{
    if (mState != Running) {
        logError(__LINE__, "Bad state");
        return hx::sl_WrongState;
    }
    if (mControlSocketPath.empty()) {
        logError(__LINE__, "No control socket set");
        return hx::hx_NotInitialized;
    }
    return hx::threading::unix_tools::socketExists(mControlSocketPath) ? hx::NoError : hx::hx_FileDoesNotExists;
}

hx::ErrorID SSHProcess::waitForControlSocket(int ms) const
{
    const uint64_t start = hx::time::time_ms();
    for (;;) {
        const hx::ErrorID state = controlSocketExists();
        if (state != hx::hx_FileDoesNotExists)
            return state;
        if (hx::time::time_ms() - start > static_cast<uint64_t>(ms < 0 ? 0 : ms))
            return hx::sl_TimeOut;
        hx::threading::Sleep(kSocketPollMs);
    }
}

hx::ErrorID SSHProcess::sshError() const
{
    return classifySshErrorOutput(mStdErr);
}

} // namespace sl
