#pragma once
// Shares this login session's screen: starts the VNC server program on the first free loopback
// port from 6000 to 6499 with a fresh password, waits until the program itself (not another
// one that took the port meanwhile) listens, asks the port redirection service for a remote
// forwarding of that port and publishes both addresses. The program is started once per
// service; when it ends on its own the addresses go and the service says so, without a new
// start. Owner thread only.

#include "network/PortRedirectionService.h"
#include "remote_access/VncServerService.h"

#include <memory>

namespace hx::threading {
class ProcessEndWatch;
class ThreadInfo;
} // namespace hx::threading

namespace service {

namespace app_sharing {
class VncProcess;
}

class VncServerServiceImpl : public VncServerService {
public:
    static constexpr int cFirstPort = 6000;
    static constexpr int cEndPort = 6500; // never tried itself
    // Ports tried when another program takes the chosen one before the VNC server binds it.
    static constexpr int cPortAttempts = 3;
    static constexpr unsigned long cListeningWaitMs = 20000;
    // How long the program may take to end after "stop\n" at shutdown before it is ended.
    static constexpr int cStopWaitMs = 5000;
    // How long a program whose input closed before it took its password may take to end.
    static constexpr int cEndAfterClosedInputWaitMs = 1000;

    VncServerServiceImpl();
    ~VncServerServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    sl::Url serverUrl() const override { return mServerUrl; }
    sl::Url localUrl() const override;
    hx::ErrorID lastError() const override { return mLastError; }
    bool isAlive() const override { return mAlive; }
    bool isRunning() const override { return mRunning; }

protected:
    // The program each start runs; a test's program may time what the real one cannot.
    virtual std::unique_ptr<app_sharing::VncProcess> newProgram();

private:
    void startVncServer(int firstPort, int attempt);
    void serverIsListening(hx::ErrorID* code);
    void onVncServerListening(hx::ErrorID code);
    void onVncServerEnded();
    void onPortRedirectionChanged();
    // Answers to the numbered forwarding request; only the latest counts, and only while the
    // program listens.
    bool answersLatestRequest(unsigned request) const;
    void onRemoteForwardingSucceeded(const sl::Url& url, unsigned request);
    void onRemoteForwardingFailed(hx::ErrorID error, unsigned request);
    void onInitFail(hx::ErrorID error);
    void onPasswordNotTaken();
    void logEndBeforeListening() const;
    void endProgram();
    void releaseProgram();

    hx::ErrorID mLastError = hx::NoError;
    sl::Url mServerUrl;
    bool mListening = false;
    bool mRunning = false;
    bool mPortRedirectionWorking = false;
    bool mAlive = false;
    int mAttempt = 0;
    // The forwarding requests made so far; the number of the latest.
    unsigned mRequests = 0;
    std::unique_ptr<app_sharing::VncProcess> mProcess;
    std::unique_ptr<hx::threading::ProcessEndWatch> mEndWatch;
    SmartPtr<PortRedirectionService> mPortRedirection;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
};

} // namespace service
