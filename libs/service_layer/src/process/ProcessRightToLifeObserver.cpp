#include "process/ProcessRightToLifeObserver.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "io/unix/OwnFolders.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"
#include "time/PeriodicTimer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace service {

namespace {

constexpr size_t cLongestPlainBaseName = 31;
// Another process's test of the lock holds it shared for a moment only, but on a busy machine
// that process can be held up inside the moment for tens of milliseconds: a lock refused while
// no holder has it is tried again this often, this far apart (a second at least), before the
// tests that keep coming count as a holder.
constexpr int cLockAttempts = 1000;
constexpr std::chrono::milliseconds cLockRetryPause{1};

// Boost's hash_range combination over the bytes, each read as a signed char.
uint64_t hashOfName(const std::string& text)
{
    uint64_t hash = 0;
    for (const char c : text) {
        const uint64_t value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        hash ^= value + 0x9e3779b9ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

std::string lockFolderOrWhy(std::string& why)
{
    const std::string runtime = hx::io::OwnFolders::runtime(why);
    if (runtime.empty())
        return runtime;
    return hx::io::OwnFolders::make(runtime, {"melko-locks"}, hx::io::OwnFolders::cOpenToOthers, why);
}

// The lock file, or -1 with the folder and the system's error in problem. The folder comes from
// the environment and the problem goes into the log and onto the terminal: it is named escaped.
int openLockFile(const std::string& name, bool create, std::string& problem)
{
    std::string why;
    const std::string folder = lockFolderOrWhy(why);
    if (folder.empty()) {
        problem = "no private lock folder: " + why;
        return -1;
    }
    // Nothing is written to the file, and flock needs no right to write: read-only, a file left
    // 0400 by a start under a umask that takes the owner's bits (277) opens too.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    const int descriptor = ::open((folder + "/" + name).c_str(), flags, 0600);
    if (descriptor < 0)
        problem = "the lock file in " + hx::printableText(folder) + " cannot be opened: " + std::strerror(errno);
    else // such a umask would leave a new file 0400
        ::fchmod(descriptor, 0600);
    return descriptor;
}

// A shared lock taken without waiting and let go at once. Only a holder takes the lock
// exclusively, and only that refuses it for being locked, so this tells a held right from other
// processes' tests; but it is refused too when flock fails for another reason, which errno
// (left as flock set it) tells.
bool sharedLockRefused(int descriptor)
{
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0)
        return true;
    ::flock(descriptor, LOCK_UN | LOCK_NB);
    return false;
}

// The exclusive lock without waiting for a holder; refused at once when another holds it, and
// when tests stand in the way, only once they did so over all attempts. errno says why.
bool lockExclusively(int descriptor)
{
    for (int attempt = 1;; ++attempt) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK || attempt == cLockAttempts || sharedLockRefused(descriptor))
            return false;
        std::this_thread::sleep_for(cLockRetryPause);
    }
}

} // namespace

ProcessRightToLifeObserver::ProcessRightToLifeObserver()
    : ProcessRightToLifeObserver(hx::threading::CurrentSessionId, std::string(), quvenal::UNDEFINED_PRIVILEGE_MODE)
{
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver(hx::threading::LOGON_SESSION_ID session,
                                                       const std::string& product,
                                                       quvenal::PrivilegeOfProcess privilege)
    : mProduct(product), mPrivilege(privilege), mMonitor(new hx::time::PeriodicTimer), mSession(resolve(session))
{
}

ProcessRightToLifeObserver::~ProcessRightToLifeObserver()
{
    disconnect_all();
    stopMonitoring();
    if (mLockDescriptor >= 0)
        ::close(mLockDescriptor);
}

int32_t ProcessRightToLifeObserver::resolve(hx::threading::LOGON_SESSION_ID session)
{
    return static_cast<int32_t>(hx::threading::translateSession(session));
}

std::string ProcessRightToLifeObserver::lockFolder()
{
    std::string why;
    return lockFolderOrWhy(why);
}

std::string ProcessRightToLifeObserver::lockFileName(int32_t session, const std::string& product,
                                                     quvenal::PrivilegeOfProcess privilege)
{
    std::ostringstream base;
    base << product << "_" << privilege;
    std::string name = base.str();
    if (name.size() > cLongestPlainBaseName)
        name = std::to_string(hashOfName(name));
    return "Session\\" + std::to_string(static_cast<uint32_t>(session)) + "\\" + name;
}

hx::ErrorID ProcessRightToLifeObserver::tryCreateMutex(const std::string& product, quvenal::PrivilegeOfProcess privilege)
{
    mLockProblem.clear();
    const int descriptor = openLockFile(lockFileName(mSession, product, privilege), true, mLockProblem);
    if (descriptor < 0)
        return hx::hx_CouldNotCreateFile;
    if (!lockExclusively(descriptor)) {
        if (errno != EWOULDBLOCK)
            mLockProblem = std::string("the lock file cannot be locked: ") + std::strerror(errno);
        ::close(descriptor);
        return hx::hx_CouldNotCreateFile;
    }
    if (mLockDescriptor >= 0)
        ::close(mLockDescriptor);
    mLockDescriptor = descriptor;
    return hx::NoError;
}

bool ProcessRightToLifeObserver::isUsedMutex(int32_t session, const std::string& product,
                                             quvenal::PrivilegeOfProcess privilege)
{
    if (session < 0)
        return false;
    std::string problem;
    const int descriptor = openLockFile(lockFileName(session, product, privilege), false, problem);
    if (descriptor < 0)
        return false;
    // The lock belongs to the open file description, so this test sees even the own lock;
    // tests of other processes never see each other as holders. A lock that cannot be tested
    // counts as held.
    const bool held = sharedLockRefused(descriptor);
    ::close(descriptor);
    return held;
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(const RightLost& onRightLost)
{
    return tryEnforceMyRightToLife(mProduct, mPrivilege, onRightLost);
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(const std::string& product,
                                                                quvenal::PrivilegeOfProcess privilege,
                                                                const RightLost& onRightLost)
{
    if (tryCreateMutex(product, privilege) != hx::NoError)
        return hx::hx_ApplicationAlreadyRunning;
    if (evualateMustQuit(runningInstances(mSession, product), privilege))
        return hx::hx_AccountRestriction;
    monitorOtherMelkoProcesses(product, privilege, onRightLost);
    return hx::NoError;
}

hx::ErrorID ProcessRightToLifeObserver::hasRightToLife() const
{
    if (mLockDescriptor < 0)
        return hx::hx_ApplicationAlreadyRunning;
    if (evualateMustQuit(runningInstances(mSession, mProduct), mPrivilege))
        return hx::hx_AccountRestriction;
    return hx::NoError;
}

ProcessRightToLifeObserver::Privileges
ProcessRightToLifeObserver::runningInstances(hx::threading::LOGON_SESSION_ID session) const
{
    return runningInstances(resolve(session), mProduct);
}

ProcessRightToLifeObserver::Privileges ProcessRightToLifeObserver::runningInstances(int32_t session,
                                                                                    const std::string& product)
{
    Privileges running;
    for (int value = quvenal::STARTED_AS_SERVICE; value <= quvenal::UNDEFINED_PRIVILEGE_MODE; ++value) {
        const auto privilege = static_cast<quvenal::PrivilegeOfProcess>(value);
        if (isUsedMutex(session, product, privilege))
            running.insert(privilege);
    }
    return running;
}

bool ProcessRightToLifeObserver::isProcessRunning(hx::threading::LOGON_SESSION_ID session,
                                                  const std::string& product, quvenal::PrivilegeOfProcess privilege)
{
    return isUsedMutex(resolve(session), product, privilege);
}

int ProcessRightToLifeObserver::evualateMustQuit(int32_t session, const std::string& product,
                                                 quvenal::PrivilegeOfProcess privilege)
{
    return evualateMustQuit(runningInstances(session, product), privilege);
}

int ProcessRightToLifeObserver::evualateMustQuit(const Privileges& running, quvenal::PrivilegeOfProcess privilege)
{
    using namespace quvenal;
    const bool shutdownAll = running.count(SHUTDOWN_ALL_INSTANCES) != 0;
    const bool serviceStarted =
        running.count(STARTED_BY_SERVICE_AS_INTERACTIVE) != 0 || running.count(STARTED_BY_SERVICE_AS_NON_INTERACTIVE) != 0;
    switch (privilege) {
    case STARTED_BY_SERVICE_AS_INTERACTIVE:
    case STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
        return shutdownAll ? 1 : 0;
    case STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE:
    case STARTED_BY_USER_AS_INTERACTIVE:
        return shutdownAll || serviceStarted ? 1 : 0;
    default:
        return 0;
    }
}

void ProcessRightToLifeObserver::monitorOtherMelkoProcesses(const std::string& product,
                                                          quvenal::PrivilegeOfProcess privilege,
                                                          const RightLost& onRightLost)
{
    mMonitoredProduct = product;
    mMonitoredPrivilege = privilege;
    mOnRightLost = onRightLost;
    mMonitoring = true;
    mMonitor->start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &ProcessRightToLifeObserver::verifyRightToLife),
                                                 hx::threading::currentThreadInfo()),
                    cMonitorPeriodMs, "ProcessRightToLifeObserver");
}

void ProcessRightToLifeObserver::verifyRightToLife()
{
    // A check posted before the monitor stopped changes nothing any more.
    if (!mMonitoring)
        return;
    if (!evualateMustQuit(runningInstances(mSession, mMonitoredProduct), mMonitoredPrivilege))
        return;
    stopMonitoring();
    const RightLost onRightLost = mOnRightLost;
    hx::threading::post2current(hx::delegate::makeFunctorBox([onRightLost] {
        if (onRightLost)
            onRightLost();
    }));
}

void ProcessRightToLifeObserver::stopMonitoring()
{
    mMonitoring = false;
    if (mMonitor)
        mMonitor->stopTimer();
}

} // namespace service
