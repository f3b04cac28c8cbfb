#include "domainmodel/computer/impl/SessionCommands.h"

#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "remote_process/PsServerService.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "service/private/SessionCommandRunner.h"
#include "startup/ProductInfo.h"
#include "system_info/SystemInfoServerService.h"
#include "threading/Posting.h"

#include <sstream>

namespace application::dm {

namespace {

void answer(const DistributedDO::ResultCallback& success, const std::string& text)
{
    if (!success.empty())
        success(text);
}

void answerText(const DistributedDO::ResultCallback& success, const std::string& text)
{
    sl::JsonMessage message;
    message.WriteString(text);
    answer(success, message.asCompactString());
}

// 0 answers the empty answer, anything else the failure.
void answerDone(hx::ErrorID error, const DistributedDO::ResultCallback& success,
                const DistributedDO::FailureCallback& failure)
{
    if (error != hx::NoError) {
        if (!failure.empty())
            failure(error);
        return;
    }
    answer(success, SessionCommands::emptyAnswer());
}

void onRunAsCallback(hx::ErrorID error, long processId, const DistributedDO::ResultCallback& success,
                     const DistributedDO::FailureCallback& failure)
{
    if (error != hx::NoError) {
        if (!failure.empty())
            failure(error);
        return;
    }
    sl::JsonMessage message;
    message.WriteSignedLong(processId);
    answer(success, message.asCompactString());
}

void onSystemInfoGathered(const hx::mem::MemoryAtomList& bytes, const DistributedDO::ResultCallback& success)
{
    sl::JsonMessage message;
    message.WriteBinary(bytes);
    answer(success, message.asCompactString());
}

} // namespace

SessionCommands::SessionCommands(::service::ServiceRepository* services, const ConsoleTest& withinConsoleSession,
                                 const FtpPath& ftpPath)
    : mServices(services), mWithinConsoleSession(withinConsoleSession), mFtpPath(ftpPath),
      mOwner(hx::threading::currentThreadInfo())
{
}

SessionCommands::~SessionCommands()
{
    mAlive.release();
}

std::string SessionCommands::emptyAnswer()
{
    return sl::JsonMessage().asCompactString();
}

// The callable, made to run on the owner thread while this object lives; services answer
// from their own threads.
template <class Callable> auto SessionCommands::onOwnThread(const Callable& callable) const
{
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    const hx::AliveCheck alive(mAlive);
    return [owner, alive, callable](const auto&... values) {
        auto call = [alive, callable, values...] {
            if (alive.isAlive())
                callable(values...);
        };
        hx::threading::post2thread(owner, hx::delegate::makeFunctorBox(call));
    };
}

template <class Command>
void SessionCommands::inConsoleSession(const FailureCallback& failure, const Command& command) const
{
    const auto runner = mServices ? mServices->instance<::service::SessionCommandRunner>()
                                  : SmartPtr<::service::SessionCommandRunner>();
    if (!mWithinConsoleSession || !mWithinConsoleSession())
        DistributedDO::postFailure(failure, hx::sl_WrongState);
    else if (!runner)
        DistributedDO::postFailure(failure, hx::melko_NotImplemented);
    else
        command(*runner);
}

void SessionCommands::runAs(const ExecutableOptions& options, unsigned int waitTime, const ResultCallback& success,
                            const FailureCallback& failure)
{
    const auto execute =
        mServices ? mServices->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
    if (!execute) {
        DistributedDO::postFailure(failure, hx::hx_CouldNotExecuteProcess);
        return;
    }
    execute->runAs(options.executable, options.workingDir, options.commandLine, options.account,
                   options.consoleSession, options.applicationFlags, options.elevationType,
                   onOwnThread([success, failure](hx::ErrorID error, long processId) {
                       onRunAsCallback(error, processId, success, failure);
                   }),
                   waitTime);
}

void SessionCommands::runAsAttached(const ExecutableOptionsEx& options, const AttachOptions& attach,
                                    const ResultCallback& success, const FailureCallback& failure)
{
    const auto processes =
        mServices ? mServices->instance<::service::PsServerService>() : SmartPtr<::service::PsServerService>();
    if (!processes) {
        DistributedDO::postFailure(failure, hx::hx_CouldNotExecuteProcess);
        return;
    }
    std::ostringstream finish;
    finish << attach.finish;
    // The agent takes the bare company id; the published record turns it back into the identity.
    processes->runAs(options.executable, options.workingDir, options.commandLine, options.account,
                     options.consoleSession, options.applicationFlags, options.elevationType, finish.str(),
                     attach.companyId.name(), attach.custom,
                     onOwnThread([success, failure](hx::ErrorID error, const std::string& uid) {
                         if (error == hx::NoError)
                             answerText(success, uid);
                         else if (!failure.empty())
                             failure(error);
                     }));
}

void SessionCommands::reboot(const std::string& text, unsigned int number, const ResultCallback& success,
                             const FailureCallback& failure)
{
    inConsoleSession(failure, [&](::service::SessionCommandRunner& runner) {
        runner.rebootComputer(text, number, onOwnThread([success, failure](hx::ErrorID error) {
                                  answerDone(error, success, failure);
                              }));
    });
}

void SessionCommands::logoff(const ResultCallback& success, const FailureCallback& failure)
{
    inConsoleSession(failure, [&](::service::SessionCommandRunner& runner) {
        runner.logOffUser(onOwnThread([success, failure](hx::ErrorID error) { answerDone(error, success, failure); }));
    });
}

void SessionCommands::ctrlAltDel(const ResultCallback& success, const FailureCallback& failure)
{
    inConsoleSession(failure, [&](::service::SessionCommandRunner& runner) {
        runner.injectCtrlAltDel(
            onOwnThread([success, failure](hx::ErrorID error) { answerDone(error, success, failure); }));
    });
}

void SessionCommands::enableTLX(const FailureCallback& failure)
{
    DistributedDO::postFailure(failure, hx::melko_NotImplemented);
}

void SessionCommands::resolvePath(const std::string& path, const ResultCallback& success)
{
    answerText(success, melko::ProductInfo::expandMelkoPath(path));
}

void SessionCommands::resolvePathToFTP_Conform(const std::string& path, const ResultCallback& success)
{
    answerText(success, mFtpPath ? mFtpPath(melko::ProductInfo::expandMelkoPath(path)) : std::string());
}

void SessionCommands::gatherSystemInformation(const ResultCallback& success, const FailureCallback& failure)
{
    const auto info = mServices ? mServices->instance<::service::SystemInfoServerService>()
                                : SmartPtr<::service::SystemInfoServerService>();
    if (!info) {
        DistributedDO::postFailure(failure, hx::melko_NotImplemented);
        return;
    }
    // The answers come on a later turn of the owner thread, after the entry was added.
    const uint64_t key = mGatherers.nextKey();
    GathererStopList* gatherers = &mGatherers;
    mGatherers.add(info->gatherSystemInformation(
        onOwnThread([gatherers, key, success](const hx::mem::MemoryAtomList& bytes) {
            gatherers->finished(key);
            onSystemInfoGathered(bytes, success);
        }),
        onOwnThread([gatherers, key, failure](hx::ErrorID error) {
            gatherers->finished(key);
            // A failure without code ends nothing the caller did not know: only a real one answers.
            if (error != hx::NoError && !failure.empty())
                failure(error);
        })));
}

void SessionCommands::stopRunningSysInfoGatherer()
{
    mGatherers.stopAll();
}

} // namespace application::dm
