#pragma once
// The start template of the process-execution agent: the executable runs one command as its
// child for another process of the product, serves it over a loopback TCP IPC listener that
// only lets through connections presenting the run's random token, writes the run's record
// (with address and token) to this user's 0600 record store, and ends when its finish policy
// is met: after a finish request and the command's end (ByRequest), with its parent
// (IfParentFinishes; a command still running is killed at exit), with the command
// (IfCmdFinishes), or when both the parent and the command have ended
// (IfParentAndCmdFinishes). It builds no domain model, no user interface and no server
// connection; its service repository holds only the IPC server.
//
// The main thread never blocks: the start of the command (at most 30000 ms) and the listener
// (at most 15000 ms) are awaited by timers, the command's end through its own process handle,
// the parent's end through a pidfd watch; every completion is counted on the main thread.
// A command that cannot start (or crashes before the run phase reports) makes the run report
// hx_CouldNotExecuteProcess and leaves no record.

#include "ErrorID.h"
#include "StartModes.h"
#include "remote_process/PsInfo.h"
#include "startup/Controller/StartupTemplateBase.h"
#include "startup/Templates/PsExecCommand.h"

#include <QMetaObject>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

class QProcess;
class QTimer;
class SettingsPersister;

namespace hx::threading {
class ProcessEndWatch;
}

namespace service {
class IPC_ServerService;
class PsInfoNotifier;
class QProcessRMI;
class ServiceRepository;
} // namespace service

namespace application::controller {

class FinishJoin;

class AsPsExec : public StartupTemplateBase {
public:
    static constexpr unsigned int cStartWaitMs = 30000;
    static constexpr unsigned int cListenWaitMs = 15000;
    static constexpr uint32_t cKeptChunks = 5000;

    static unsigned int implements() { return quvenal::AsPsExec; }
    static SmartPtr<IStartupTemplate> create() { return SmartPtr<IStartupTemplate>(new AsPsExec); }

    AsPsExec();
    ~AsPsExec() override;

    void onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult) override;
    void onAppInit(hx::ErrorID code, const OnResult& onResult) override;
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override;
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override;

    ::service::ServiceRepository* serviceRepository() const { return mServices.get(); }
    // The record of this run as it is published.
    ::service::PsInfo psInfo() const;
    const PsExecCommand& command() const { return mCommand; }

private:
    void setUpServices();
    void setupIPC();
    void startCommand();
    void onStartSettled();
    void awaitListening();
    void onListenWaitOver();
    void publishGlobalPsDescription();
    void applyLifecycleConfiguration();
    void awaitParent(FinishJoin& join);
    void awaitCommand(FinishJoin& join);
    void reportRun(hx::ErrorID result);
    void quit();
    void removeGlobalPsDescription();
    // Ends the command and the IPC server; the record store stays.
    void stopServing();
    void tearDownServices();
    // Runs the call on the main thread later, unless this template has gone by then.
    boost::function<void()> onMainThread(const boost::function<void()>& call);

    PsExecCommand mCommand;
    std::string mToken;
    long mParentId = -1;
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<::service::IPC_ServerService> mIpcServer;
    boost::shared_ptr<SettingsPersister> mSettings;
    boost::shared_ptr<::service::PsInfoNotifier> mNotifier;
    boost::shared_ptr<QProcess> mProcess;
    boost::shared_ptr<::service::QProcessRMI> mProcessServer;
    std::unique_ptr<hx::threading::ProcessEndWatch> mParentWatch;
    std::unique_ptr<FinishJoin> mJoin;
    std::unique_ptr<QTimer> mListenPoll;
    std::vector<QMetaObject::Connection> mConnections;
    OnResult mRunDone;
    long mStartTimeOut = 0;
    uint64_t mListenDeadlineMs = 0;
    bool mStartSettled = false;
    bool mRecordWritten = false;
    hx::ErrorID mError = hx::NoError;
    std::shared_ptr<AsPsExec*> mSelf;
};

} // namespace application::controller
