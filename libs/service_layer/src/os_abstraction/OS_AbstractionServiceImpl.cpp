#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include "log/FullLog.h"
#include "service/private/SessionCommandRunner.h"
#include "threading/Posting.h"
#include "unix/basic_service_unix.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace service {

namespace {

const char* const cAdminGroups[] = {"sudo", "wheel", "admin"};

bool hasGraphicalDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// The account's entry: (found, user id, primary group id).
bool lookUpAccount(const std::string& user, uid_t& uid, gid_t& gid)
{
    if (user.empty())
        return false;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    gid = found->pw_gid;
    return true;
}

// The kernel's interface type of the loopback device (ARPHRD_LOOPBACK).
const char* const cLoopbackType = "772";

// The first line of a small file of the kernel; empty when it cannot be read.
std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isLoopback(const std::filesystem::path& interface)
{
    return interface.filename() == "lo" || firstLine(interface / "type") == cLoopbackType;
}

// Virtual devices without hardware report zeros.
bool isHardwareAddress(const std::string& address)
{
    return address.find_first_not_of("0:") != std::string::npos;
}

// The first interface, in name order, that is not the loopback and has a hardware address;
// empty when there is none.
std::filesystem::path firstNetworkCard(const std::string& interfaces)
{
    std::error_code error;
    std::vector<std::filesystem::path> names;
    for (std::filesystem::directory_iterator entry(interfaces, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path());
    // The directory order is the file system's; name order gives the same answer every time.
    std::sort(names.begin(), names.end());
    for (const std::filesystem::path& interface : names)
        if (!isLoopback(interface) && isHardwareAddress(firstLine(interface / "address")))
            return interface;
    return std::filesystem::path();
}

// The runner's answer, handed to the owner thread as exactly one of the two callbacks.
SessionCommandRunner::Done answerOnOwner(const OS_AbstractionService::Success& success,
                                         const OS_AbstractionService::Failure& failure)
{
    const SmartPtr<hx::threading::ThreadInfo> owner = hx::threading::currentThreadInfo();
    return [owner, success, failure](hx::ErrorID error) {
        const auto call = hx::delegate::makeFunctorBox([success, failure, error] {
            if (error == hx::NoError && !success.empty())
                success();
            else if (error != hx::NoError && !failure.empty())
                failure(error);
        });
        if (!owner || !hx::threading::post2thread(owner, call))
            hx::threading::post2current(call);
    };
}

} // namespace

OS_AbstractionServiceImpl::OS_AbstractionServiceImpl(const std::string& interfaces) : mInterfaces(interfaces) {}

void OS_AbstractionServiceImpl::onShutdownBegin()
{
    disconnect_all();
    OS_AbstractionService::onShutdownBegin();
}

std::string OS_AbstractionServiceImpl::hostName() const
{
    // the short name, as the pointer's label and the RPC names have it, so that one computer
    // does not go by two names
    const std::string name = hx::basic_service::GetHostName();
    return name.empty() ? "localhost" : name;
}

std::string OS_AbstractionServiceImpl::macAddress() const
{
    const std::filesystem::path card = firstNetworkCard(mInterfaces);
    if (card.empty()) {
        if (!mNoMacLogged.exchange(true))
            hx::FullLog(hx::LogError) << "could not find valid mac addr!";
        return std::string();
    }
    const std::string address = firstLine(card / "address");
    hx::FullLog(hx::LogProfile) << "found macadress: '" << address << "', flags: " << firstLine(card / "flags");
    return address;
}

std::string OS_AbstractionServiceImpl::macAddressUnder(const std::string& interfaces)
{
    const std::filesystem::path card = firstNetworkCard(interfaces);
    return card.empty() ? std::string() : firstLine(card / "address");
}

uint32_t OS_AbstractionServiceImpl::currentProcessId() const
{
    return static_cast<uint32_t>(getpid());
}

std::string OS_AbstractionServiceImpl::userName() const
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    const char* fromEnvironment = std::getenv("USER");
    return fromEnvironment ? fromEnvironment : std::string();
}

uint32_t OS_AbstractionServiceImpl::currentProcessWindowsSessionId() const
{
    // A process keeps its login session; asked every second by every user, read once.
    static const uint32_t session = [] {
        std::ifstream audit("/proc/self/sessionid");
        uint64_t id = cNoSession;
        if (audit >> id && id != cNoSession)
            return static_cast<uint32_t>(id);
        // 0 is a session whose leader lies outside this process's PID namespace (a container):
        // a session all the same, and the same one for every process started within.
        const pid_t own = getsid(0);
        return own >= 0 ? static_cast<uint32_t>(own) : cNoSession;
    }();
    return session;
}

uint32_t OS_AbstractionServiceImpl::currentConsoleWindowsSessionId() const
{
    return hasGraphicalDisplay() ? currentProcessWindowsSessionId() : cNoSession;
}

uint32_t OS_AbstractionServiceImpl::activeDesktopsOf(uint32_t sessionId) const
{
    if (sessionId == cNoSession || sessionId != currentProcessWindowsSessionId() || !hasGraphicalDisplay())
        return 0;
    return cDesktopExists | cNormalDesktop;
}

bool OS_AbstractionServiceImpl::systemRightsAreActive() const
{
    return false;
}

bool OS_AbstractionServiceImpl::adminRightsAreActive() const
{
    return geteuid() == 0;
}

bool OS_AbstractionServiceImpl::isAdminGroupMember() const
{
    return inAdminGroup(userName());
}

bool OS_AbstractionServiceImpl::inAdminGroup(const std::string& user)
{
    uid_t uid = 0;
    gid_t primary = 0;
    if (!lookUpAccount(user, uid, primary))
        return false;
    int count = 64;
    std::vector<gid_t> groups(count);
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(count);
        if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(count);
    for (const char* name : cAdminGroups) {
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            continue;
        for (gid_t member : groups)
            if (member == found->gr_gid)
                return true;
    }
    return false;
}

void OS_AbstractionServiceImpl::userExistsWithRootRights(const SystemAccount& account,
                                                         const RootRightsAnswer& answer) const
{
    uid_t uid = 0;
    gid_t gid = 0;
    const bool exists = lookUpAccount(account.user, uid, gid);
    answer(account.user, exists, exists && (uid == 0 || inAdminGroup(account.user)));
}

std::vector<WindowsSessionInfo> OS_AbstractionServiceImpl::currentWindowsSessions() const
{
    std::list<hx::threading::WindowsSessionInfo> listed;
    hx::threading::getCurrentWindowsSessionList(listed);
    return std::vector<WindowsSessionInfo>(listed.begin(), listed.end());
}

hx::ErrorID OS_AbstractionServiceImpl::lockSession()
{
    const SmartPtr<SessionCommandRunner> runner = instance<SessionCommandRunner>();
    if (!runner)
        return hx::hx_NotInitialized;
    runner->lockSession([](hx::ErrorID error) {
        if (error != hx::NoError)
            hx::FullLog(hx::LogError) << "the session was not locked: " << error;
    });
    return hx::NoError;
}

hx::ErrorID OS_AbstractionServiceImpl::logOffUser(const Success& success, const Failure& failure)
{
    const SmartPtr<SessionCommandRunner> runner = instance<SessionCommandRunner>();
    if (!runner)
        return OS_AbstractionService::logOffUser(success, failure);
    runner->logOffUser(answerOnOwner(success, failure));
    return hx::NoError;
}

hx::ErrorID OS_AbstractionServiceImpl::rebootComputer(const std::string& text, unsigned int number,
                                                      const Success& success, const Failure& failure)
{
    const SmartPtr<SessionCommandRunner> runner = instance<SessionCommandRunner>();
    if (!runner)
        return OS_AbstractionService::rebootComputer(text, number, success, failure);
    runner->rebootComputer(text, number, answerOnOwner(success, failure));
    return hx::NoError;
}

} // namespace service
