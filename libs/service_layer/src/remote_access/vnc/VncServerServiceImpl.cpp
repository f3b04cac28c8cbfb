#include "remote_access/vnc/VncServerServiceImpl.h"

#include "log/FullLog.h"
#include "remote_access/vnc/VncProcess.h"
#include "threading/Posting.h"
#include "threading/unix/ProcessEndWatch.h"
#include "threading/unix/UnixTools.h"
#include "time/Clock.h"
#include "transport/Channels/TcpIpConnector.h"

#include <cstdlib>
#include <cstring>

namespace service {

namespace {

namespace unix_tools = hx::threading::unix_tools;

bool vncUrlIsEmpty(const sl::Url& url)
{
    return url.equals(sl::Url());
}

} // namespace

VncServerServiceImpl::VncServerServiceImpl() : mOwner(hx::threading::currentThreadInfo()) {}

VncServerServiceImpl::~VncServerServiceImpl()
{
    disconnect_all();
    mPortRedirection.reset();
    releaseProgram();
}

void VncServerServiceImpl::onCreationDone()
{
    VncServerService::onCreationDone();
    mAlive = true;
    mPortRedirection = instance<PortRedirectionService>();
    if (mPortRedirection) {
        mPortRedirection->getChangeEvent().connect(this, &VncServerServiceImpl::onPortRedirectionChanged, mOwner);
        mPortRedirection->notifyChange();
    }
    startVncServer(cFirstPort, 1);
}

void VncServerServiceImpl::onShutdownBegin()
{
    // Answers still under way (readiness, forwarding, the program's end) reach nobody now.
    disconnect_all();
    if (mProcess) {
        endProgram();
        mListening = false;
        mRunning = false;
    }
    VncServerService::onShutdownBegin();
    mAlive = false;
}

sl::Url VncServerServiceImpl::localUrl() const
{
    if (!mListening || !mProcess)
        return sl::Url();
    sl::Url url("vnc://127.0.0.1:" + std::to_string(mProcess->port()));
    url.setPassphrase(mProcess->password());
    return url;
}

void VncServerServiceImpl::startVncServer(int firstPort, int attempt)
{
    releaseProgram();
    mAttempt = attempt;
    mProcess = newProgram();
    if (!mProcess->executableExists()) {
        hx::FullLog(hx::LogError) << "Process " << mProcess->executablePath() << " does not exist";
        return onInitFail(hx::hx_ProcessDoesNotExists);
    }
    int socketError = 0;
    const int port = unix_tools::findNextIpv4ListeningPort(firstPort, cEndPort, &socketError);
    if (port < 0) {
        hx::FullLog(hx::LogError) << "No free port to listen to: "
                                  << (socketError ? std::strerror(socketError) : "every port is taken");
        return onInitFail(sl::TcpIpConnector::portSearchError(socketError));
    }
    mProcess->setListeningAddress("127.0.0.1", port);
    mProcess->generateServerPassword();
    if (mProcess->run() != hx::NoError) {
        hx::FullLog(hx::LogError) << "Could not execute process";
        return onInitFail(hx::hx_CouldNotExecuteProcess);
    }
    if (mProcess->sendPassword() != hx::NoError)
        return onPasswordNotTaken();
    unix_tools::waitUntilNotAsync(mOwner, hx::delegate::guardedCall(this, &VncServerServiceImpl::serverIsListening),
                                  hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + cListeningWaitMs,
                                  hx::delegate::guardedCall(this, &VncServerServiceImpl::onVncServerListening));
}

std::unique_ptr<app_sharing::VncProcess> VncServerServiceImpl::newProgram()
{
    return std::make_unique<app_sharing::VncProcess>();
}

// Ready means: the program's own process tree holds the listening socket. A listener of
// another program on the port means the port was taken between the choice and the start.
void VncServerServiceImpl::serverIsListening(hx::ErrorID* code)
{
    if (!mProcess) {
        *code = hx::sl_WrongState;
        return;
    }
    *code = mProcess->listeningState(mProcess->port());
}

void VncServerServiceImpl::onVncServerListening(hx::ErrorID code)
{
    if (code == hx::sl_AddrInUse && mProcess && mAttempt < cPortAttempts)
        return startVncServer(mProcess->port() + 1, mAttempt + 1);
    if (code == hx::hx_ProcessDoesNotExists)
        logEndBeforeListening();
    if (code != hx::NoError)
        return onInitFail(code);
    mListening = true;
    mEndWatch = std::make_unique<hx::threading::ProcessEndWatch>(
        mProcess->processId(), mOwner, hx::delegate::guardedCall(this, &VncServerServiceImpl::onVncServerEnded));
    onPortRedirectionChanged();
}

// A program that ended under a published address would send supporters to nothing, or to
// whatever takes the port next: the addresses go with it.
void VncServerServiceImpl::onVncServerEnded()
{
    if (!mProcess)
        return;
    mProcess->wait(true);
    hx::FullLog(hx::LogError) << "The VNC server program ended (exit code " << mProcess->exitCode()
                              << "); the screen is no longer shared";
    onInitFail(hx::hx_ProcessDoesNotExists);
}

void VncServerServiceImpl::onPortRedirectionChanged()
{
    if (!mListening || !mPortRedirection)
        return;
    const bool wasWorking = mPortRedirectionWorking;
    mPortRedirectionWorking = mPortRedirection->isWorking();
    if (!mPortRedirectionWorking) {
        const bool changed = !vncUrlIsEmpty(mServerUrl) || mRunning;
        mServerUrl = sl::Url();
        mRunning = false;
        if (changed)
            notifyChange();
        return;
    }
    // A request under way or refused is asked again only after the redirection stopped
    // working and works again.
    if (mRunning || wasWorking)
        return;
    const unsigned request = ++mRequests;
    const auto succeeded = hx::delegate::guardedCall(this, &VncServerServiceImpl::onRemoteForwardingSucceeded);
    const auto failed = hx::delegate::guardedCall(this, &VncServerServiceImpl::onRemoteForwardingFailed);
    mPortRedirection->addRemotePortForwarding(localUrl(), hx::delegate::makeABind(succeeded, request),
                                              hx::delegate::makeABind(failed, request));
}

// An answer that comes after the program ended belongs to an address nobody listens on any more,
// and the program's end stays the reason why the service failed. The tunnel answers each request
// on its own, so an earlier request's answer may also come after the latest one's: it concerns
// the server address of its time.
bool VncServerServiceImpl::answersLatestRequest(unsigned request) const
{
    return mListening && request == mRequests;
}

void VncServerServiceImpl::onRemoteForwardingSucceeded(const sl::Url& url, unsigned request)
{
    if (!answersLatestRequest(request))
        return;
    const bool changed = !mRunning || !url.equals(mServerUrl) || mLastError != hx::NoError;
    mRunning = true;
    mServerUrl = url;
    mLastError = hx::NoError;
    // toString leaves the pass phrase out.
    hx::FullLog(hx::LogInfo) << "The VNC server is reached at " << url.toString();
    if (changed)
        notifyChange();
}

void VncServerServiceImpl::onRemoteForwardingFailed(hx::ErrorID error, unsigned request)
{
    if (!answersLatestRequest(request))
        return;
    const bool changed = mRunning || !vncUrlIsEmpty(mServerUrl) || mLastError != error;
    mRunning = false;
    mServerUrl = sl::Url();
    mLastError = error;
    if (changed)
        notifyChange();
}

// The password goes through the program's input, which closes when the program ends: a
// program that ended that early ended before it listened, as the readiness check would find.
void VncServerServiceImpl::onPasswordNotTaken()
{
    if (mProcess->waitAtMost(cEndAfterClosedInputWaitMs) == hx::NoError) {
        logEndBeforeListening();
        return onInitFail(hx::hx_ProcessDoesNotExists);
    }
    hx::FullLog(hx::LogError) << "Could not execute process";
    onInitFail(hx::hx_CouldNotExecuteProcess);
}

// x11vnc refuses the X display of a Wayland session (Xwayland's, whose root window shows little
// of the screen) and ends at once; its quiet mode keeps the reason out of its own output.
void VncServerServiceImpl::logEndBeforeListening() const
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    hx::FullLog(hx::LogError) << "The VNC server program ended before it listened (exit code " << mProcess->exitCode()
                              << ")"
                              << (wayland && *wayland ? ": x11vnc does not share the screen of a Wayland session "
                                                        "(WAYLAND_DISPLAY is set)"
                                                      : "");
}

void VncServerServiceImpl::onInitFail(hx::ErrorID error)
{
    releaseProgram();
    const bool changed = !vncUrlIsEmpty(mServerUrl) || mLastError != error || mListening || mRunning;
    mServerUrl = sl::Url();
    mLastError = error;
    mListening = false;
    mRunning = false;
    if (changed)
        notifyChange();
}

// "stop\n" first; a program that has not ended after cStopWaitMs is ended (SIGTERM, then
// SIGKILL), so a hanging program cannot hold up the shutdown of the whole client.
void VncServerServiceImpl::endProgram()
{
    mEndWatch.reset();
    if (mProcess->state() == hx::threading::ManagedProcessBase::Running) {
        mProcess->stop();
        if (mProcess->waitAtMost(cStopWaitMs) == hx::hx_ServiceAlreadyRunning) {
            hx::FullLog(hx::LogError) << "The VNC server program did not end within " << cStopWaitMs
                                      << " ms after stop; it is ended";
            mProcess->kill();
        }
    }
    mProcess.reset();
}

// The destructor of the process object ends a program that still runs.
void VncServerServiceImpl::releaseProgram()
{
    mEndWatch.reset();
    mProcess.reset();
}

} // namespace service
