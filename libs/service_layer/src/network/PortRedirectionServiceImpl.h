#pragma once
// The port redirection over the network connection service and the RPC service of the same
// repository. It learns the server's address ("utils::getServerAddress") whenever both are
// up, asking again after a question that timed out while it has none (2 s, doubled after each
// further time-out up to a minute), and forgets it when either goes down;
// requests for one local address and server address share one forwarding (the forwarding key
// "host:port#server address"); a requester that asks again for an established forwarding is
// answered again and kept once; when the connection goes down, every forwarding fails and is
// forgotten. Lives on the owner thread;
// the connection service answers forwardings there.

#include "network/PortRedirectionService.h"
#include "rpc/RpcService.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"
#include "time/RetryBackOff.h"

#include <map>
#include <string>
#include <vector>

namespace service {

class PortRedirectionServiceImpl : public PortRedirectionService {
public:
    struct Sponsor {
        UrlCallback success;
        FailureCallback failure;
    };

    PortRedirectionServiceImpl();

    void onCreationDone() override;
    void onShutdownBegin() override;

    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                const FailureCallback& onFailure) override;
    void addRemotePortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                 const FailureCallback& onFailure) override;
    bool isWorking() const override;

    const std::string& serverAddress() const { return mServerAddress; }

private:
    void verifyServerIP();
    void gatherServerIP();
    void setServerIPifStillConnected(const std::vector<std::string>& addresses);
    void onServerIPUnanswered(hx::ErrorID error);
    void retryServerIP();
    // Answers to a request made in the given round of forwardings.
    void onAddRemotePortForwardingSuccess(const sl::Url& url, const std::string& key, unsigned round);
    void onAddRemotePortForwardingFailed(hx::ErrorID error, const std::string& key, unsigned round);
    void signalizeSuccess(const std::string& key, const Sponsor& sponsor, const sl::Url& url);
    // Adds the sponsor to the established ones of the key, or puts it in place of the same
    // requester's kept one.
    void keepEstablished(const std::string& key, const Sponsor& sponsor);
    void signalizeFailure(const std::string& key, const Sponsor& sponsor, hx::ErrorID error);
    void finishAllRedirects();
    // Answers every pending and established requester with the error and forgets every
    // forwarding: a late report of one then finds nobody to tell again, also after the same
    // forwarding was asked for anew.
    void failAllRedirects(hx::ErrorID error);
    bool isConnected() const;
    bool hasServerIP() const { return !mServerAddress.empty(); }
    void resetServerIP();

    SmartPtr<hx::threading::ThreadInfo> mOwner;
    SmartPtr<RpcService> mRpc;
    SmartPtr<NetworkConnectionService> mConnection;
    std::string mServerAddress;
    std::multimap<std::string, Sponsor> mPending;
    std::multimap<std::string, Sponsor> mEstablished;
    std::map<std::string, sl::Url> mForwardings;
    // Counts the times every forwarding was failed and forgotten at once.
    unsigned mRound = 0;
    // An address question that timed out is asked again after a pause: the first after an
    // answer or on a new connection, doubled after each further time-out.
    hx::time::RetryBackOff mAddressRetry{"PortRedirectionService address retry"};
};

} // namespace service
