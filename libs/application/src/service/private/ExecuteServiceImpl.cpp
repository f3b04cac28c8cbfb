#include "service/private/ExecuteServiceImpl.h"

#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/Posting.h"
#include "threading/linux/PrivilegedLauncher.h"
#include "threading/unix/ProcessTools_unix.h"
#include "threading/unix/Process_unix.h"

#include <unistd.h>

namespace service {

namespace {

void report(const ExecuteService::Started& started, hx::ErrorID code, long processId)
{
    if (started)
        started(code, processId);
}

void startPlainly(const std::string& program, const std::vector<std::string>& arguments,
                  const ExecuteService::Started& started)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    hx::threading::ProcessOptions options;
    options.setArgumentVector(words);
    hx::threading::Process process;
    const hx::ErrorID error = process.executeProcess(options);
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not start " << program << ": " << error;
        report(started, error, -1);
        return;
    }
    const long processId = process.getProcessId();
    hx::threading::collectInBackground(processId);
    report(started, hx::NoError, processId);
}

void startAsAdmin(const std::string& program, const std::vector<std::string>& arguments, unsigned int waitMs,
                  const ExecuteService::Started& started)
{
    const auto launcher = hx::threading::privilegedLauncher();
    long processId = -1;
    const hx::ErrorID error = launcher ? launcher->launchTelling(hx::threading::plistLabel, program, arguments, &processId)
                                       : hx::hx_CouldNotExecuteProcess;
    if (error != hx::NoError) {
        report(started, error, -1);
        return;
    }
    if (processId <= 0) {
        report(started, hx::NoError, -1); // the launcher cannot tell: nothing to wait for
        return;
    }
    const long timeoutMs = waitMs == 0xFFFFFFFFu ? -1 : static_cast<long>(waitMs);
    hx::threading::awaitStop(hx::NoError, processId, timeoutMs, [started, processId](hx::ErrorID code) {
        report(started, code == hx::hx_CouldNotExecuteProcess ? hx::sl_TimeOut : code, processId);
    });
}

// An id of a program that ends reports its end; one that still runs after the wait reports
// sl_TimeOut with its id.
void awaitEnd(long processId, unsigned int waitMs, const ExecuteService::Started& started)
{
    if (waitMs == 0) {
        report(started, hx::sl_TimeOut, processId);
        return;
    }
    const long timeoutMs = waitMs == 0xFFFFFFFFu ? -1 : static_cast<long>(waitMs);
    hx::threading::awaitStop(hx::NoError, processId, timeoutMs, [started, processId](hx::ErrorID code) {
        report(started, code == hx::hx_CouldNotExecuteProcess ? hx::sl_TimeOut : code, processId);
    });
}

void startAndAwait(const hx::threading::ProcessOptions& options, unsigned int waitMs,
                   const ExecuteService::Started& started)
{
    hx::threading::Process process;
    const hx::ErrorID error = process.executeProcess(options);
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not start a requested program: " << error;
        report(started, error, -1);
        return;
    }
    const long processId = process.getProcessId();
    hx::threading::collectInBackground(processId);
    awaitEnd(processId, waitMs, started);
}

} // namespace

ExecuteServiceImpl::ExecuteServiceImpl() : ExecuteServiceImpl([] { return false; }) {}

ExecuteServiceImpl::ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin)
    : ExecuteServiceImpl(programsRunAsAdmin, [] { return ::geteuid() == 0; })
{
}

ExecuteServiceImpl::ExecuteServiceImpl(const boost::function<bool()>& programsRunAsAdmin,
                                       const boost::function<bool()>& runsAsAdmin)
    : mProgramsRunAsAdmin(programsRunAsAdmin), mRunsAsAdmin(runsAsAdmin)
{
}

void ExecuteServiceImpl::run(const std::string& program, const std::vector<std::string>& arguments,
                             hx::threading::APPLICATION_CREATION_FLAGS, const Started& started)
{
    hx::threading::post2pool(hx::delegate::makeFunctorBox([program, arguments, started] {
        startPlainly(program, arguments, started);
    }));
}

void ExecuteServiceImpl::runAsAdmin(const std::string& program, const std::vector<std::string>& arguments,
                                    const SystemAccount&, hx::threading::LOGON_SESSION_ID,
                                    hx::threading::APPLICATION_CREATION_FLAGS, const Started& started,
                                    unsigned int waitMs)
{
    hx::threading::post2pool(hx::delegate::makeFunctorBox([program, arguments, waitMs, started] {
        startAsAdmin(program, arguments, waitMs, started);
    }));
}

void ExecuteServiceImpl::runAs(const std::string& executable, const std::string& workingDir,
                               const std::string& commandLine, const SystemAccount& account,
                               hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                               hx::threading::VISTA_ELEVATION_TYPE elevation, const Started& started,
                               unsigned int waitMs)
{
    hx::threading::ProcessOptions options(executable, commandLine, flags, session, std::string(), workingDir,
                                          account.user, account.domain, account.password, elevation, 0, 0, 0);
    std::vector<std::string> words{executable};
    const std::vector<std::string> arguments = hx::threading::splitCommandLine(commandLine);
    words.insert(words.end(), arguments.begin(), arguments.end());
    options.setArgumentVector(words);
    hx::threading::post2pool(
        hx::delegate::makeFunctorBox([options, waitMs, started] { startAndAwait(options, waitMs, started); }));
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

void ExecuteServiceImpl::obtainRootRightsForCurrentSession(const SystemAccount& account, unsigned int waitMs,
                                                           const Started& done)
{
    hx::FullLog(hx::LogProfile) << "[obtainRootRights] runAs";
    hx::ErrorID refusal = hx::NoError;
    if (!isLogonUser(account))
        refusal = hx::hx_AccessDenied;
    else if (mRunsAsAdmin && mRunsAsAdmin())
        refusal = hx::melko_NotImplemented;
    if (refusal != hx::NoError) {
        hx::threading::post2pool(hx::delegate::makeFunctorBox([done, refusal] { report(done, refusal, -1); }));
        return;
    }
    runAsAdmin(hx::io::Path::mProcessPathWithName, {"--StartMode", "AsLiftRightsForClient"}, SystemAccount(),
               hx::threading::CurrentSessionId, 1, done, waitMs);
}

void ExecuteServiceImpl::stopObtainRootRights(const boost::function<void()>&,
                                              const boost::function<void(hx::ErrorID)>& failure)
{
    const auto answer = [failure] {
        if (failure)
            failure(hx::melko_NotImplemented);
    };
    // Callers wait for the answer to go on (the client's last step before it quits), so a
    // thread without call queue gets it at once rather than never.
    if (!hx::threading::post2current(hx::delegate::makeFunctorBox(answer)))
        answer();
}

} // namespace service
