#pragma once
// The HTTP(S) tunnel that carries ssh when no direct route works: runs the built-in tunnel
// client (tx::TunnelClientApp) on a queue thread of its own, "HTTP_Tunnel", driven by a
// generated argument vector, and reports to its owner once when the loopback port listens
// (started) and once when the tunnel ends (ended, with a code). Owned by the SSH network;
// every public operation and every report runs on the thread that constructed it. Life:
// construct, init once, any number of start / stop, exit(done) once, destroy after done.

#include "transport/Url.h"
#include "transport/detection/ProxyProperty.h"

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tx {
class TunnelClientApp;
}
namespace hx::delegate {
class Foo_w_ArgsBase;
}
namespace hx::threading {
class ThreadObj;
class ThreadInfo;
}

namespace sl {

class HTTP_Tunnel {
public:
    using Started = boost::function<void(const Url&)>;
    using Ended = boost::function<void(hx::ErrorID)>;

    // One tunnel, shared by the owner and the tunnel thread for its whole life, restarts
    // included.
    class TunnelProperties : public hx::smart_ptr::Obj {
    public:
        TunnelProperties(const Url& gateway, const Url& destination, const ProxyProperty& proxy);
        Url mListenUrl; // 127.0.0.1 from port 16000 up, one higher per occupied port
        // The occupied ports met by this search: only the first one is told on the terminal,
        // every one in the log.
        unsigned mPortsInUse = 0;
        Url mGatewayUrl;
        Url mDestinationUrl;
        ProxyProperty mProxy;
    };

    static constexpr unsigned cFirstListenPort = 16000;

    HTTP_Tunnel();
    virtual ~HTTP_Tunnel();
    HTTP_Tunnel(const HTTP_Tunnel&) = delete;
    HTTP_Tunnel& operator=(const HTTP_Tunnel&) = delete;

    // The operations the SSH network uses are virtual, so that its tests can stand in for the
    // tunnel.
    virtual void init();
    virtual void start(const Url& gateway, const Url& destination, const ProxyProperty& proxy, const Started& started,
                       const Ended& ended);
    // A tunnel whose thread, descriptors or memory cannot be had ends with
    // sl_InsufficientRessources (hx_UnknownOsNetworkError for another failure of the system's).
    void start(const SmartPtr<TunnelProperties>& properties, const Started& started, const Ended& ended);
    // Ends a running tunnel 500 ms later: with sl_DisconnectByUser for that reason, else with
    // sl_HTTP_TunnelConnectError. The first request within the delay wins; a tunnel that ends
    // on its own within the delay takes the waiting stop with it. A tunnel still starting is
    // waited for up to 15 s; one that listens only after that is stopped then, unreported.
    virtual void stop(hx::ErrorID reason);
    // Ends the tunnel and its thread, then calls done. From its start on, a tunnel that finds
    // its port taken ends with sl_AddrInUse instead of trying the next port, and start
    // answers sl_ObjectIsFinishing.
    virtual void exit(const boost::function<void()>& done);

    virtual hx::ErrorID lastError() const { return mLastError; }
    unsigned state() const { return mInitialised ? mState : 0; }

    // A CA file for HTTPS gateways; empty: the CA store's file when an operator root is
    // configured there, else the tunnel client's own trust.
    void setCaFile(const std::string& path) { mCaFile = path; }

    // Queues a call on the tunnel thread, behind a running tunnel's run.
    void post2TunnelContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call);

    // The tunnel client's words; none (logged) for a proxy whose address is no host and port.
    std::vector<std::string> getTunnelStartParams(const SmartPtr<TunnelProperties>& properties) const;
    static hx::ErrorID getMelkoErrorId(int code);

private:
    void operateHTTP_Tunnel(const SmartPtr<TunnelProperties>& properties, const Started& started, const Ended& ended);
    // On the tunnel thread: the tunnel client's exit code; throws what its event loop throws.
    int runTunnelClient(const SmartPtr<TunnelProperties>& properties, const Started& started);
    // Makes the tunnel thread when it is missing or could not be made; whether it runs.
    bool tunnelThreadRuns();
    void onStarted(const std::shared_ptr<tx::TunnelClientApp>& client, const Url& url, const Started& started);
    void onStopped(hx::ErrorID e, const SmartPtr<TunnelProperties>& properties, const Started& started,
                   const Ended& ended);
    void stopTunnelContext(hx::ErrorID reason);
    void onStopTunnelContext(hx::ErrorID reason);
    void stopTimeOutTimer();
    // Alertable 1 ms steps on the owner thread while condition holds, at most maxMs; false
    // when the time ran out.
    bool waitWhile(const boost::function<bool()>& condition, uint64_t maxMs);
    void postToOwner(const boost::function<void()>& fn);

    std::shared_ptr<tx::TunnelClientApp> mTunnel;
    hx::ErrorID mLastError = hx::NoError;
    unsigned mState = 0;
    std::unique_ptr<hx::threading::ThreadObj> mTunnelThread;
    long mStopTimer = -1;
    // The reason of a stop that gave up waiting for the start: it ends the tunnel once it listens.
    hx::ErrorID mStopWhenStarted = hx::NoError;
    bool mInitialised = false;
    // Set by exit: a port search stops and start refuses, so that the thread exit finishes
    // runs no new tunnel client.
    bool mExiting = false;
    std::string mCaFile;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    std::shared_ptr<char> mAlive;
};

} // namespace sl
