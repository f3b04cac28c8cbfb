#pragma once
// The channel factories under the IPC endpoints: the server's listens on its Unix-domain
// socket, or on a loopback TCP port behind a session token, and hands every accepted peer of
// this user (or that knows the token) to its endpoint as one channel; the
// client's connects to a server's socket, only inside the private IPC folder and only to a
// server of this user. Both count the channels they were asked for and belong to the thread
// that makes them; the endpoint owns them.
//
// A server's listen that fails for want of threads or descriptors (a process or system limit,
// perhaps met only for a while) is no failure of the endpoint's: it is tried again, 1 s after
// the first failure and then at waits doubling up to 8 s, until it listens; the shortage is
// logged once. Any other failure reaches the endpoint as before.

#include "middleware/common/JSON_ChannelFactory.h"
#include "threading/Threads.h"
#include "transport/Channels/JSON_EndpointFactory.h"

#include <memory>
#include <string>

namespace service {

class IPC_ServerFactory : public middleware::JSON_ChannelFactory {
public:
    using Changed = boost::function<void()>;

    explicit IPC_ServerFactory(const std::string& socketPath);
    // Listens on a free TCP port of 127.0.0.1; a peer must present the token before any call
    // is read, else it is closed. The token must not be empty.
    static IPC_ServerFactory* loopback(const std::string& token);
    ~IPC_ServerFactory() override;

    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override;
    uint32_t connectAttempts() const override { return mAttempts; }

    // The socket path the listener bound, or "127.0.0.1:<port>"; empty until it reports one.
    const std::string& listeningAddress() const { return mListening; }
    // Called on the owner thread whenever the listening address changes.
    void observe(const Changed& changed) { mChanged = changed; }
    // A listen waiting to be tried again is not tried any more.
    void stopRetrying();

    static constexpr int cFirstRetryWaitMs = 1000;
    static constexpr int cLongestRetryWaitMs = 8000;

private:
    void startListen(const ChannelCallback& onChannel, const FailureCallback& onFailure);
    void onListenFailed(hx::ErrorID error, const ChannelCallback& onChannel, const FailureCallback& onFailure);
    void retryLater(const ChannelCallback& onChannel, const FailureCallback& onFailure);
    void onStartListen(const std::string& path);

    SmartPtr<sl::JSON_EndpointFactory> mBuilder;
    std::string mRequested;
    std::string mToken; // loopback TCP when not empty
    std::string mListening;
    uint32_t mAttempts = 0;
    Changed mChanged;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    long mRetry = 0; // the waiting retry's time-out, 0 without one
    int mRetryWaitMs = cFirstRetryWaitMs;
    bool mShortageSaid = false;
    // Queued listener reports and retries find this gone once the factory is.
    std::shared_ptr<IPC_ServerFactory*> mSelf;
};

class IPC_ClientFactory : public middleware::JSON_ChannelFactory {
public:
    explicit IPC_ClientFactory(const std::string& socketPath);

    // A path outside the IPC folder fails (posted) with sl_InvalidServerAddress.
    void operator()(const ChannelCallback& onChannel, const FailureCallback& onFailure) override;
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON_EndpointFactory> mBuilder;
    std::string mAddress;
    uint32_t mAttempts = 0;
};

} // namespace service
