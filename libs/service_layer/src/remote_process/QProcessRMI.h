#pragma once
// Serves one managed child process over the process's IPC server: clients subscribe to its
// output (from a chunk number on) and to its state, write to its input, terminate or kill it
// and choose the text codec ("Latin-1" at first) between its bytes and the UTF-8 of the
// answers. Every chunk the process writes is numbered in a log that keeps the newest `limit`
// chunks (and of them no more than Output::cMaxBytes) and is pushed to the output subscribers alone; every state change pushes a snapshot.
// Output is passed on whole, NUL bytes included. The first terminate or kill fires the finish
// request the owner set. The eight methods "QProcess::..." stay registered after the wrapper
// has gone and are then answered with hx_NotInitialized.
//
// Made on, and used on, the thread that owns the process object and the IPC server; the
// process's signals and the calls must all arrive there.

#include "process/IPC_Subscribers.h"
#include "remote_process/IRemoteProcess.h"
#include "remote_process/PsInfo.h"

#include <QTextCodec>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

namespace service {

class IPC_ServerService;

class QProcessRMI : public IRemoteProcess {
public:
    using FinishRequest = boost::function<void()>;

    QProcessRMI(const SmartPtr<IPC_ServerService>& server, const boost::shared_ptr<QProcess>& process,
                const PsInfo& record, uint32_t limit);
    ~QProcessRMI() override;

    // Called once, at the first terminate or kill.
    void setFinishRequest(const FinishRequest& request) { mFinishRequest = request; }

    void writeChannel(const std::string& text) override;
    void terminate() override;
    void kill() override;
    void setTextCodec(const std::string& name, const Done& done, const Failure& failure) override;
    hx::ErrorID error() const override;
    QProcess::ProcessState state() const override;
    QProcess::ExitStatus exitStatus() const override;
    int exitCode() const override;
    const std::string& psUid() const override { return mPsInfo.uid; }
    uint32_t first() const override { return mOutput.first(); }
    uint32_t last() const override { return mOutput.current(); }
    Output get(uint32_t from, uint32_t to) const override { return mOutput.subout(from, to); }

private:
    void registerMethods();
    void connectProcess();
    void onOutput(ChannelType channel);
    void onState();
    void fireFinishRequest();
    void useCodec(QTextCodec* codec);

    IPC_Subscribers mOutputSubscribers;
    IPC_Subscribers mStateSubscribers;
    Output mOutput;
    uint32_t mMaxOutput;
    FinishRequest mFinishRequest;
    SmartPtr<IPC_ServerService> mIpcServer;
    boost::shared_ptr<QProcess> mProcess;
    PsInfo mPsInfo;
    QTextCodec* mCodec = nullptr;
    // One reader a channel: a character cut between two reads of that channel arrives whole.
    std::unique_ptr<QTextDecoder> mOutReader;
    std::unique_ptr<QTextDecoder> mErrorReader;
    // One writer for the input, which writes no byte order mark.
    std::unique_ptr<QTextEncoder> mWriter;
    bool mClosing = false;
    // The handlers on the server hold it weakly: a call after the wrapper has gone finds it
    // empty.
    std::shared_ptr<QProcessRMI*> mSelf;
    std::vector<QMetaObject::Connection> mConnections;
};

} // namespace service
