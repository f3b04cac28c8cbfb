#include "ftp/SFTP_Server.h"

#include "ftp/DropbearProcess.h"
#include "log/FullLog.h"
#include "unix/basic_service_unix.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessEndWatch.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"
#include "tools/RandomPatterns.h"
#include "transport/Channels/TcpIpConnector.h"

#include <boost/bind/bind.hpp>

#include <cstring>

namespace service::ftp {

namespace unix_tools = hx::threading::unix_tools;

SFTP_Server::SFTP_Server(const std::string& hostKeyFile, const std::string& fingerPrint)
    : mHostKeyFile(hostKeyFile), mFingerPrint(fingerPrint), mPassword(std::createUID("~~~~~~~~")),
      mOwner(hx::threading::currentThreadInfo())
{
}

SFTP_Server::~SFTP_Server()
{
    disconnect_all();
}

void SFTP_Server::init(const ResultCallback& done)
{
    if (!DropbearProcess().executableExists()) {
        hx::FullLog(hx::LogError) << "Cannot initialize SFTP_Server, dropbear process doesn't exist";
        return answerLater(done, hx::hx_ProcessDoesNotExists);
    }
    mInitialized = true;
    setState(Ready, true);
    answerLater(done, hx::NoError);
}

void SFTP_Server::exit(const boost::function<void()>& done)
{
    mInitialized = false;
    abandonStart();
    setState(NotInitialized, true);
    dropProgram();
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([done] { done(); }));
}

// The program is started on a pool thread: starting a child holds the calling thread until the
// child has executed, which on a loaded machine costs the owner thread (the user interface's)
// a noticeable pause. The process object belongs to that thread until the owner gets it back.
void SFTP_Server::start(const ResultCallback& done)
{
    startFrom(cFirstPort, 1, done);
}

void SFTP_Server::startFrom(int firstPort, int attempt, const ResultCallback& done)
{
    mLastError = hx::NoError;
    mAttempt = attempt;
    int socketError = 0;
    const int port = unix_tools::findNextIpv4ListeningPort(firstPort, cEndPort, &socketError);
    if (port < 0) {
        hx::FullLog(hx::LogError) << "No free port for the SFTP server: "
                                  << (socketError ? std::strerror(socketError) : "every port is taken");
        return answerLater(done, sl::TcpIpConnector::portSearchError(socketError));
    }
    abandonStart();
    dropProgram();
    setState(Starting, true);
    const auto process = std::make_shared<DropbearProcess>();
    process->setListeningAddress(mBindAddress, port);
    process->setPrivateKey(mHostKeyFile);
    process->setEnvironmentVariableForPassword(mPassword);
    mStartDone = done;
    const unsigned start = ++mStartCount;
    const boost::function<void(unsigned, std::shared_ptr<DropbearProcess>, hx::ErrorID)> ran =
        hx::delegate::guardedCall(this, &SFTP_Server::onProgramRun);
    const SmartPtr<hx::threading::ThreadInfo> owner = mOwner;
    hx::threading::post2pool(hx::delegate::makeFunctorBox([owner, ran, start, process] {
        const hx::ErrorID error = process->run();
        hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([ran, start, process, error] {
            ran(start, process, error);
        }));
    }));
}

// A program whose start was replaced or stopped meanwhile goes with its process object.
void SFTP_Server::onProgramRun(unsigned start, std::shared_ptr<DropbearProcess> process, hx::ErrorID error)
{
    if (start != mStartCount)
        return;
    if (mState != Starting || error)
        return onStartupEnded(start, error ? error : hx::sl_WrongState);
    mProcess = std::move(process);
    const boost::function<void(unsigned, hx::ErrorID)> ended =
        hx::delegate::guardedCall(this, &SFTP_Server::onStartupEnded);
    unix_tools::waitUntilNotAsync(mOwner, hx::delegate::guardedCall(this, &SFTP_Server::startupEnded),
                                  hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + cStartupWaitMs,
                                  boost::bind(ended, start, boost::placeholders::_1));
}

// A start still waiting loses its program (to a later start, or to the exit): it is answered
// now, and what its program does from here on is no news, so that it cannot undo the state
// that replaced it.
void SFTP_Server::abandonStart()
{
    if (!mStartDone)
        return;
    answerLater(mStartDone, hx::sl_WrongState);
    mStartDone.clear();
    ++mStartCount;
}

void SFTP_Server::stop()
{
    dropProgram();
    setState(Ready, true);
}

int SFTP_Server::getCurrentPort() const
{
    return mProcess ? mProcess->port() : -1;
}

sl::Url SFTP_Server::getUrl() const
{
    if (!mProcess)
        return sl::Url();
    sl::Url url(mBindAddress, unsigned(mProcess->port()));
    url.setLogin(hx::basic_service::GetUserName());
    url.setPassphrase(mPassword);
    return url;
}

void SFTP_Server::setState(State state, bool announce)
{
    mState = state;
    if (announce)
        mChanged();
}

// Listening means: the program's own process tree holds the port, not another program that
// took it between the probe and the start.
void SFTP_Server::startupEnded(hx::ErrorID* code)
{
    *code = mProcess ? mProcess->listeningState(mProcess->port()) : hx::sl_WrongState;
}

// A program that did not listen in time is stopped rather than left to hold the port.
void SFTP_Server::onStartupEnded(unsigned start, hx::ErrorID error)
{
    // The watch of a start that a later one replaced has nothing to tell.
    if (start != mStartCount)
        return;
    if (error == hx::sl_AddrInUse && mProcess && mAttempt < cPortAttempts)
        return startOnNextPort();
    if (error == hx::sl_TimeOut || error == hx::sl_AddrInUse)
        dropProgram();
    setState(error ? Ready : Running, false);
    if (!error && mProcess)
        watchProgram();
    const ResultCallback done = mStartDone;
    mStartDone.clear();
    if (done)
        done(error);
}

// Another program took the port between the choice and the program's bind (another user's
// client starting its own server at the same moment finds the same free port): the start goes
// on with the next free port, and its answer goes to the caller still waiting. The program given
// up goes first: without a free port left the start ends there, and its port is no longer this
// server's.
void SFTP_Server::startOnNextPort()
{
    const int next = mProcess->port() + 1;
    const ResultCallback done = mStartDone;
    mStartDone.clear();
    dropProgram();
    setState(Ready, false);
    startFrom(next, mAttempt + 1, done);
}

void SFTP_Server::watchProgram()
{
    const boost::function<void(unsigned)> ended = hx::delegate::guardedCall(this, &SFTP_Server::onProgramEnded);
    mEndWatch = std::make_unique<hx::threading::ProcessEndWatch>(mProcess->processId(), mOwner,
                                                                 boost::bind(ended, mStartCount));
}

// A program that ended after it listened (killed, crashed) leaves a port nobody answers on: it
// is collected, so that it leaves no zombie and no key file, and dropped, and the change is
// announced, so that its address is not handed out any more. The end of a program that a later
// start replaced meanwhile is no news.
void SFTP_Server::onProgramEnded(unsigned start)
{
    if (start != mStartCount || !mProcess)
        return;
    mProcess->wait(true);
    hx::FullLog(hx::LogError) << "The SFTP server program ended (exit code " << mProcess->exitCode() << ")";
    dropProgram();
    setState(Ready, true);
}

// The watch goes first: the process object ends and collects a program that still runs, an end
// the watch would otherwise report.
void SFTP_Server::dropProgram()
{
    mEndWatch.reset();
    mProcess.reset();
}

void SFTP_Server::answerLater(const ResultCallback& done, hx::ErrorID error)
{
    hx::threading::post2thread(mOwner, hx::delegate::makeFunctorBox([done, error] { done(error); }));
}

} // namespace service::ftp
