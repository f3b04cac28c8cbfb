#include "service/private/ExecuteServiceImpl.h"

#include "io/Path.h"
#include "io/unix/WriteFailureSignals.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"
#include "threading/linux/PrivilegedLauncher.h"
#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include <csignal>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace service {

namespace {

constexpr char cLogSite[] = "libs/application/src/service/private/ExecuteServiceImpl";

void report(const ExecuteService::Started& started, hx::ErrorID code, long processId)
{
    if (started)
        started(code, processId);
}

void startPlainly(const std::string& program, const std::vector<std::string>& arguments,
                  const ExecuteService::Started& started, const std::shared_ptr<ExecuteServiceImpl::Children>& children)
{
    std::vector<std::string> words{program};
    const std::string version = ExecuteService::versionFolderOf(program);
    if (!version.empty())
        words.push_back(version);
    words.insert(words.end(), arguments.begin(), arguments.end());
    hx::threading::ProcessOptions options;
    options.mWorkingDir = ExecuteService::folderOf(program);
    options.setArgumentVector(words);
    hx::threading::Process process;
    const hx::ErrorID error = process.executeProcess(options);
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not start " << hx::printableText(program) << ": " << error;
        report(started, error, -1);
        return;
    }
    const long processId = process.getProcessId();
    ExecuteServiceImpl::Children::adopt(children, processId);
    report(started, hx::NoError, processId);
}

// pkexec's own ends, where the program never ran: 126 when the person dismissed the prompt, 127
// when not authorised (a program that itself exits so reads the same).
bool refusedByPkexec(int status)
{
    return WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
}

// The launcher's process ends with the program: a refusal is a failed start; a program that ran
// reports its end as a plain start does and keeps its exit code. Answers the code and the id to report.
std::pair<hx::ErrorID, long> awaitAdminStart(const std::string& program, const std::vector<std::string>& arguments,
                                             unsigned int waitMs,
                                             const std::shared_ptr<ExecuteServiceImpl::Children>& children)
{
    const auto launcher = hx::threading::privilegedLauncher();
    long processId = -1;
    const hx::ErrorID error = launcher ? launcher->launchTelling(hx::threading::plistLabel, program, arguments, &processId)
                                       : hx::hx_CouldNotExecuteProcess;
    if (error != hx::NoError)
        return {error, -1};
    if (processId <= 0)
        return {hx::NoError, -1}; // the launcher cannot tell: nothing to wait for
    const long timeoutMs = waitMs == 0xFFFFFFFFu ? -1 : static_cast<long>(waitMs);
    hx::ErrorID waited = hx::NoError;
    hx::threading::awaitStop(hx::NoError, processId, timeoutMs, [&waited](hx::ErrorID code) { waited = code; });
    if (waited != hx::NoError) {
        ExecuteServiceImpl::Children::collect(children, processId);
        return {waited == hx::hx_CouldNotExecuteProcess ? hx::sl_TimeOut : waited, processId};
    }
    // It has ended and waits to be collected, so this returns at once.
    const int status = hx::threading::waitForStatus(processId);
    if (refusedByPkexec(status))
        return {hx::hx_CouldNotExecuteProcess, -1};
    children->keep(processId, status);
    return {hx::NoError, processId};
}

void startAsAdmin(const std::string& program, const std::vector<std::string>& arguments, unsigned int waitMs,
                  const ExecuteService::Started& started, const std::shared_ptr<ExecuteServiceImpl::Children>& children)
{
    const auto [error, processId] = awaitAdminStart(program, arguments, waitMs, children);
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__) << "[obtainRootRights] runAsyncAsAdmin result:" << error;
    report(started, error, processId);
}

void reportAwaited(const ExecuteService::Started& started, hx::ErrorID code, long processId)
{
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__)
        << "[obtainRootRights] runAsAsync, result: " << code << ", procID: " << processId;
    report(started, code, processId);
}

// An adopted child that ends reports its end; one that still runs after the wait reports
// sl_TimeOut with its id. Its end is the collector's word, never the id's: once collected, the
// id may be another process's.
void awaitEnd(long processId, unsigned int waitMs, const ExecuteService::Started& started,
              const std::shared_ptr<ExecuteServiceImpl::Children>& children)
{
    if (waitMs == 0) {
        reportAwaited(started, hx::sl_TimeOut, processId);
        return;
    }
    const long timeoutMs = waitMs == 0xFFFFFFFFu ? -1 : static_cast<long>(waitMs);
    const auto hasEnded = [children, processId] {
        int status = 0;
        return children->ending(processId, &status);
    };
    hx::threading::awaitStopSeenBy(hx::NoError, hasEnded, timeoutMs, [started, processId](hx::ErrorID code) {
        reportAwaited(started, code == hx::hx_CouldNotExecuteProcess ? hx::sl_TimeOut : code, processId);
    });
}

void startAndAwait(const hx::threading::ProcessOptions& options, unsigned int waitMs,
                   const ExecuteService::Started& started, const std::shared_ptr<ExecuteServiceImpl::Children>& children)
{
    hx::threading::Process process;
    const hx::ErrorID error = process.executeProcess(options);
    // The account is the one the supporter's request named.
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__)
        << "[obtainRootRights], user: " << hx::printableText(options.mUser) << " runAsAsync result: " << error;
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not start a requested program: " << error;
        report(started, error, -1);
        return;
    }
    const long processId = process.getProcessId();
    ExecuteServiceImpl::Children::adopt(children, processId);
    awaitEnd(processId, waitMs, started, children);
}

} // namespace

ExecuteServiceImpl::ExecuteServiceImpl() : ExecuteServiceImpl([] { return false; }) {}

ExecuteServiceImpl::ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin)
    : mProgramsRunAsAdmin(programsRunAsAdmin)
{
}

void ExecuteServiceImpl::run(const std::string& program, const std::vector<std::string>& arguments,
                             hx::threading::APPLICATION_CREATION_FLAGS, const Started& started)
{
    const std::shared_ptr<Children> children = mChildren;
    hx::threading::post2pool(hx::delegate::makeFunctorBox([program, arguments, started, children] {
        startPlainly(program, arguments, started, children);
    }));
}

void ExecuteServiceImpl::runAsAdmin(const std::string& program, const std::vector<std::string>& arguments,
                                    const SystemAccount&, hx::threading::LOGON_SESSION_ID,
                                    hx::threading::APPLICATION_CREATION_FLAGS, const Started& started,
                                    unsigned int waitMs)
{
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__) << "[obtainRootRights] runAsAdmin";
    const std::shared_ptr<Children> children = mChildren;
    hx::threading::post2pool(hx::delegate::makeFunctorBox([program, arguments, waitMs, started, children] {
        startAsAdmin(program, arguments, waitMs, started, children);
    }));
}

void ExecuteServiceImpl::runAs(const std::string& executable, const std::string& workingDir,
                               const std::string& commandLine, const SystemAccount& account,
                               hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                               hx::threading::VISTA_ELEVATION_TYPE elevation, const Started& started,
                               unsigned int waitMs)
{
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__) << "[obtainRootRights] runAs";
    // The account's password is not needed to start as this user and goes nowhere.
    hx::threading::ProcessOptions options(executable, commandLine, flags, session, std::string(),
                                          runAsFolder(executable, workingDir),
                                          isLogonUser(account) ? hx::threading::cLOGON_USER : account.user,
                                          account.domain, std::string(), elevation, 0, 0, 0);
    std::vector<std::string> words{executable};
    const std::vector<std::string> arguments = hx::threading::splitCommandLine(commandLine);
    words.insert(words.end(), arguments.begin(), arguments.end());
    options.setArgumentVector(words);
    const std::shared_ptr<Children> children = mChildren;
    hx::threading::post2pool(hx::delegate::makeFunctorBox(
        [options, waitMs, started, children] { startAndAwait(options, waitMs, started, children); }));
}

void ExecuteServiceImpl::runAsAdminIfPossible(const std::string& program, const std::vector<std::string>& arguments,
                                              const Started& started)
{
    if (mProgramsRunAsAdmin && mProgramsRunAsAdmin())
        runAsAdmin(program, arguments, SystemAccount(), hx::threading::CurrentSessionId, 1, started,
                   cAdminIfPossibleWaitMs);
    else
        run(program, arguments, 1, started);
}

void ExecuteServiceImpl::obtainRootRightsForCurrentSession(const SystemAccount&, unsigned int, const Started& done)
{
    hx::FullLog(hx::LogProfile).site(cLogSite, __LINE__)
        << "[obtainRootRights] executablePath: '" << hx::io::Path::mProcessPathWithName
        << "' and commandLine: '--StartMode AsLiftRightsForClient'";
    // Rights are never lifted on this platform: a case needs none, and starting this program
    // again as root would only put an administrator prompt of a remote caller's choosing on the
    // screen and run a second module with root rights that has nothing to do.
    report(done, hx::melko_NotImplemented, -1);
}

void ExecuteServiceImpl::Children::adopt(const std::shared_ptr<Children>& children, long id)
{
    {
        std::lock_guard<std::mutex> hold(children->lock);
        children->ids.insert(id);
    }
    collect(children, id);
}

void ExecuteServiceImpl::Children::collect(const std::shared_ptr<Children>& children, long id)
{
    {
        std::lock_guard<std::mutex> hold(children->lock);
        children->endings.erase(id); // a reused id ends anew
    }
    hx::threading::runDetached([children, id] {
        hx::threading::awaitEndUncollected(id);
        children->reap(id);
    });
}

// Under the lock, so that killUncollected never signals an id that was freed meanwhile.
void ExecuteServiceImpl::Children::reap(long id)
{
    std::lock_guard<std::mutex> hold(lock);
    endings[id] = hx::threading::waitForStatus(id); // it has ended: this returns at once
}

bool ExecuteServiceImpl::Children::killUncollected(long id)
{
    std::lock_guard<std::mutex> hold(lock);
    if (endings.count(id) != 0)
        return false;
    return ::kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

void ExecuteServiceImpl::Children::keep(long id, int status)
{
    std::lock_guard<std::mutex> hold(lock);
    endings[id] = status;
}

bool ExecuteServiceImpl::Children::ending(long id, int* status)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto found = endings.find(id);
    if (found == endings.end())
        return false;
    *status = found->second;
    return true;
}

bool ExecuteServiceImpl::Children::has(long id)
{
    std::lock_guard<std::mutex> hold(lock);
    return ids.count(id) != 0;
}

void ExecuteServiceImpl::terminateProcess(long processId, const Done& success, const Failed& failure)
{
    const hx::ErrorID cNotSent = static_cast<hx::ErrorID>(0xFFFFFFFFu);
    if (processId <= 0)
        return postAnswer(success, failure, cNotSent);
    if (!mChildren->has(processId)) {
        hx::FullLog(hx::LogError) << "refused to end process " << processId << ": this process did not start it";
        return postAnswer(success, failure, hx::hx_AccessDenied);
    }
    postAnswer(success, failure, mChildren->killUncollected(processId) ? hx::NoError : cNotSent);
}

long ExecuteServiceImpl::startDetached(const std::string& program, const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::close_range(3, ~0U, 0); // only the standard streams are handed on
        hx::io::restoreWriteFailureSignals();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (child < 0)
        return -1;
    hx::threading::collectInBackground(child);
    return child;
}

bool ExecuteServiceImpl::exitCodeOf(long processId, int* code)
{
    int status = 0;
    if (!mChildren->ending(processId, &status))
        return false;
    if (status == -1)
        *code = -1;
    else if (WIFSIGNALED(status))
        *code = 128 + WTERMSIG(status);
    else
        *code = WEXITSTATUS(status);
    return true;
}

hx::ErrorID ExecuteServiceImpl::restartMyself()
{
    const std::string& self = hx::io::Path::mProcessPathWithName;
    if (startDetached(self, {self}) < 0)
        hx::FullLog(hx::LogError) << "could not start this program again";
    return hx::NoError;
}

} // namespace service
