#pragma once
// Runs the SFTP server program ("dropbear") of this login session on the first free 127.0.0.1
// port from 10002 and tells when it listens: its settings (bind address, password, host key),
// its start, its stop. The password is made once per object, so every start of one object
// uses the same. The program itself is started on a pool thread. Answers always arrive later
// through the owner thread's queue, never inside the call that asked. Once it listens the
// program is watched: when it ends it is collected and dropped, and the return to the ready
// state is announced. Owner thread only.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <map>
#include <memory>
#include <string>

namespace hx::threading {
class ProcessEndWatch;
class ThreadInfo;
}

namespace service {
class DropbearProcess;
}

namespace service::ftp {

class SFTP_Server : public hx::delegate::CallBack {
public:
    static constexpr int cFirstPort = 10002;
    static constexpr int cEndPort = 20000; // never tried itself
    static constexpr unsigned long cStartupWaitMs = 60000;
    // Starts of the program on the next free port after another program took the one chosen.
    static constexpr int cPortAttempts = 3;
    enum State : int { NotInitialized = 0, Ready = 1, Starting = 2, Running = 3 };

    using ResultCallback = boost::function<void(hx::ErrorID)>;

    // hostKeyFile: the host key in the program's key-file layout; fingerPrint: its published
    // fingerprint.
    SFTP_Server(const std::string& hostKeyFile, const std::string& fingerPrint);
    ~SFTP_Server() override;

    // 0 when the program lies beside the executable, else hx_ProcessDoesNotExists.
    void init(const ResultCallback& done);
    // Stops the program and forgets the initialisation.
    void exit(const boost::function<void()>& done);
    // 0 once the program listens; sl_AddrInUse without a free port, or when another program took
    // the chosen port at each of cPortAttempts starts (each tries the next free one),
    // hx_ProcessDoesNotExists when it ended first, sl_TimeOut when it did not listen in time (it
    // is then stopped), or the error of its start. A start still waiting is answered sl_WrongState.
    void start(const ResultCallback& done);
    void stop();

    bool isInitialized() const { return mInitialized; }
    void setBindIp(const std::string& address) { mBindAddress = address; }
    bool isActive() const { return mState == Running; }
    hx::ErrorID lastError() const { return mLastError; }
    int getCurrentPort() const;
    // The address a local client uses, with this user's login and the password; empty
    // without a started program.
    sl::Url getUrl() const;
    const std::string& getServerKeyFingerPrint() const { return mFingerPrint; }
    // The whole file system is served as it is: "/" is "/".
    std::map<std::string, std::string> getFTP2LocalPathsMap() const { return {{"/", "/"}}; }
    hx::delegate::signal0<>& notifyChangeSignal() { return mChanged; }
    int state() const { return mState; }

private:
    void setState(State state, bool announce);
    // The start from that port on, the attempt-th for one caller's start.
    void startFrom(int firstPort, int attempt, const ResultCallback& done);
    void startOnNextPort();
    void abandonStart();
    void onProgramRun(unsigned start, std::shared_ptr<DropbearProcess> process, hx::ErrorID error);
    void startupEnded(hx::ErrorID* code);
    void onStartupEnded(unsigned start, hx::ErrorID error);
    void watchProgram();
    void onProgramEnded(unsigned start);
    void dropProgram();
    void answerLater(const ResultCallback& done, hx::ErrorID error);

    const std::string mHostKeyFile;
    const std::string mFingerPrint;
    const std::string mPassword;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    bool mInitialized = false;
    std::string mBindAddress = "127.0.0.1";
    hx::delegate::signal0<> mChanged;
    State mState = NotInitialized;
    hx::ErrorID mLastError = hx::NoError;
    std::shared_ptr<DropbearProcess> mProcess;
    std::unique_ptr<hx::threading::ProcessEndWatch> mEndWatch;
    ResultCallback mStartDone;
    unsigned mStartCount = 0; // numbers the starts, so that only the last one's watch answers
    int mAttempt = 1;         // of the caller's start, for the ports another program took
};

} // namespace service::ftp
