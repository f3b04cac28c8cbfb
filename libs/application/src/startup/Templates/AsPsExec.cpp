#include "startup/Templates/AsPsExec.h"

#include "io/Path.h"
#include "io/SettingsPersister.h"
#include "log/FullLog.h"
#include "process/IPC_ServerService.h"
#include "private/MelkoApplicationBase.h"
#include "remote_process/ManagedProcess.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/QProcessRMI.h"
#include "service/ServiceRepository.h"
#include "startup/Controller/StartupModel.h"
#include "startup/Templates/FinishJoin.h"
#include "threading/GuardedPost.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessEndWatch.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

#include <QProcess>
#include <QTimer>

#include <unistd.h>

namespace application::controller {

namespace {

// How often the listener is looked at while the agent waits for it.
constexpr int cListenPollMs = 5;

QStringList argumentsOf(const std::vector<std::string>& command)
{
    QStringList arguments;
    for (size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    return arguments;
}

} // namespace

AsPsExec::AsPsExec() : mSelf(std::make_shared<AsPsExec*>(this)) {}

AsPsExec::~AsPsExec()
{
    if (mStartTimeOut)
        hx::time::TimeOutTimer::stop(mStartTimeOut);
    mSelf.reset();
    tearDownServices();
}

boost::function<void()> AsPsExec::onMainThread(const boost::function<void()>& call)
{
    return hx::threading::laterOnThisThread(std::weak_ptr<AsPsExec*>(mSelf), std::function<void()>(call));
}

void AsPsExec::onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult)
{
    // Taken at once: a parent that ends during the start-up must not be mistaken for the
    // process that adopts the agent.
    mParentId = static_cast<long>(::getppid());
    StartupTemplateBase::onAppPreInit(code, model, onResult);
}

void AsPsExec::onAppInit(hx::ErrorID code, const OnResult& onResult)
{
    if (code == hx::NoError) {
        setUpServices();
        if (model()) {
            PsExecCommand::registerOptions(model()->commandLine());
            code = PsExecCommand::read(model()->commandLine(), model()->commandArguments(), mCommand);
        }
        if (code == hx::NoError)
            setupIPC();
    }
    hx::merge(&mError, code);
    if (mError != hx::NoError)
        hx::FullLog(hx::LogError) << "got an error (" << mError << ") , leave AsPsExec ... ";
    if (!onResult.empty())
        onResult(mError);
}

void AsPsExec::setUpServices()
{
    mToken = ::service::PsInfo::createToken();
    mServices = std::make_unique<::service::ServiceRepository>();
    const std::string token = mToken;
    mServices->registerFactory(::service::IPC_ServerService::cTypeName, [token](SmartPtr<::service::Service>* out) {
        *out = SmartPtr<::service::Service>(new ::service::IPC_ServerService(token));
    });
    mSettings = ::service::PsInfo::openStore();
    mNotifier = ::service::PsInfoNotifier::createNotifier();
}

void AsPsExec::setupIPC()
{
    mIpcServer = mServices->instance<::service::IPC_ServerService>();
    // The address reaches the requester only through the record.
    const std::string name = "PsExec::" + std::to_string(hx::threading::getStartSession()) +
                             "::" + std::to_string(static_cast<long>(::getpid()));
    mIpcServer->listen([name] { return name; }, false);
}

void AsPsExec::onAppRun(hx::ErrorID code, const OnResult& onResult)
{
    if (code != hx::NoError || mError != hx::NoError) {
        hx::merge(&mError, code);
        if (!onResult.empty())
            onResult(mError);
        return;
    }
    mRunDone = onResult;
    startCommand();
}

::service::PsInfo AsPsExec::psInfo() const
{
    const std::string address = mIpcServer ? mIpcServer->listenAddr() : std::string();
    ::service::PsInfo info = ::service::PsInfo::create(
        mCommand.uid, static_cast<int64_t>(::getpid()), mCommand.command.empty() ? std::string() : mCommand.command[0],
        hx::io::getProcessPathWithName(), sl::Url(address), mCommand.finish, mCommand.companyId, mCommand.custom);
    info.token = mToken;
    return info;
}

void AsPsExec::startCommand()
{
    mProcess = boost::shared_ptr<QProcess>(new ::service::ManagedProcess);
    if (!mCommand.workingDir.empty())
        mProcess->setWorkingDirectory(QString::fromStdString(mCommand.workingDir));
    mProcessServer = boost::shared_ptr<::service::QProcessRMI>(
        new ::service::QProcessRMI(mIpcServer, mProcess, psInfo(), cKeptChunks));
    QProcess* process = mProcess.get();
    mConnections.push_back(QObject::connect(process, &QProcess::started, [this] { onStartSettled(); }));
    mConnections.push_back(QObject::connect(process, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onStartSettled();
    }));
    mStartTimeOut = hx::time::TimeOutTimer::start(cStartWaitMs, onMainThread([this] {
        mStartTimeOut = 0;
        onStartSettled();
    }), "command start");
    process->start(QString::fromStdString(mCommand.command.at(0)), argumentsOf(mCommand.command), QIODevice::ReadWrite);
}

void AsPsExec::onStartSettled()
{
    if (mStartSettled)
        return;
    mStartSettled = true;
    if (mStartTimeOut && hx::time::TimeOutTimer::stop(mStartTimeOut))
        mStartTimeOut = 0;
    if (mProcessServer->error() == hx::hx_CouldNotExecuteProcess || mProcess->state() == QProcess::Starting) {
        hx::FullLog(hx::LogError) << "the command \"" << mCommand.command.at(0) << "\" could not be started";
        return reportRun(hx::hx_CouldNotExecuteProcess);
    }
    awaitListening();
}

void AsPsExec::awaitListening()
{
    mListenDeadlineMs = hx::time::time_ms() + cListenWaitMs;
    mListenPoll = std::make_unique<QTimer>();
    QObject::connect(mListenPoll.get(), &QTimer::timeout, [this] {
        if (mIpcServer->isListening() || hx::time::time_ms() >= mListenDeadlineMs)
            onListenWaitOver();
    });
    mListenPoll->start(cListenPollMs);
}

void AsPsExec::onListenWaitOver()
{
    mListenPoll->stop();
    if (!mIpcServer->isListening())
        hx::FullLog(hx::LogError) << "failed to etablish local server";
    publishGlobalPsDescription();
    applyLifecycleConfiguration();
    // A command that crashed meanwhile counts as one that could not be executed.
    reportRun(mProcessServer->error() == hx::hx_CouldNotExecuteProcess ? hx::hx_CouldNotExecuteProcess : hx::NoError);
}

void AsPsExec::publishGlobalPsDescription()
{
    psInfo().writeAndNotify(*mSettings, *mNotifier);
    mRecordWritten = true;
}

void AsPsExec::reportRun(hx::ErrorID result)
{
    hx::merge(&mError, result);
    const OnResult done = mRunDone;
    mRunDone.clear();
    if (!done.empty())
        done(result);
}

void AsPsExec::applyLifecycleConfiguration()
{
    mJoin = std::make_unique<FinishJoin>([this] { quit(); });
    const ::service::PsFinishMode mode = mCommand.finish;
    if (mode == ::service::IfParentFinishes || mode == ::service::IfParentAndCmdFinishes)
        awaitParent(*mJoin);
    if (mode != ::service::IfParentFinishes)
        awaitCommand(*mJoin);
    if (mode == ::service::ByRequest)
        mProcessServer->setFinishRequest(mJoin->open());
    mJoin->arm();
}

void AsPsExec::awaitParent(FinishJoin& join)
{
    // Adopted by init (or started by it): there is no parent of ours to wait for.
    if (mParentId <= 1) {
        hx::FullLog(hx::LogError) << "could nout found client process";
        return;
    }
    const boost::function<void()> parentEnded = join.open();
    mParentWatch = std::make_unique<hx::threading::ProcessEndWatch>(mParentId, hx::threading::currentThreadInfo(),
                                                                     parentEnded);
    // Gone before the watch began: the agent has been adopted, or the id cannot be watched.
    if (!mParentWatch->watching() || static_cast<long>(::getppid()) != mParentId)
        parentEnded();
}

void AsPsExec::awaitCommand(FinishJoin& join)
{
    const boost::function<void()> commandEnded = join.open();
    // QProcess waits for its own child through the process it started, never by a looked-up id.
    mConnections.push_back(QObject::connect(mProcess.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                                            [commandEnded](int, QProcess::ExitStatus) { commandEnded(); }));
    if (mProcess->state() == QProcess::NotRunning)
        commandEnded();
}

void AsPsExec::quit()
{
    if (hx::MelkoApplicationBase* application = hx::MelkoApplicationBase::instance())
        application->exit(mError);
}

void AsPsExec::onAppExit(hx::ErrorID code, const OnResult& onResult)
{
    // The record goes only after the IPC server has ended its connections, each once its last
    // bytes have left: a requester that sees the record go drops its connection, and with it
    // what has not reached it yet, such as the command's last state.
    stopServing();
    removeGlobalPsDescription();
    tearDownServices();
    if (!onResult.empty())
        onResult(code);
}

void AsPsExec::removeGlobalPsDescription()
{
    if (!mRecordWritten)
        return;
    mRecordWritten = false;
    psInfo().removeAndNotify(*mSettings, *mNotifier);
}

void AsPsExec::tearDownServices()
{
    stopServing();
    mNotifier.reset();
    mSettings.reset();
}

void AsPsExec::stopServing()
{
    for (const QMetaObject::Connection& connection : mConnections)
        QObject::disconnect(connection);
    mConnections.clear();
    mListenPoll.reset();
    mParentWatch.reset();
    mJoin.reset();
    // Releasing the process object kills a command that still runs.
    mProcessServer.reset();
    mProcess.reset();
    mIpcServer.reset();
    // Ends the IPC server.
    mServices.reset();
}

} // namespace application::controller
