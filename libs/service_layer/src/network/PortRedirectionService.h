#pragma once
// Makes local services reachable from the server: remote port forwardings through the server
// connection, shared among every requester of the same local address and server address.
// Looked up as "PortRedirectionService"; lives on the main thread. Its change signal fires
// whenever the server address it forwards to changes; observers then re-read isWorking().

#include "service/NetworkConnectionService.h"

namespace service {

class PortRedirectionService : public Service {
public:
    static constexpr const char* cTypeName = "PortRedirectionService";
    using UrlCallback = NetworkConnectionService::UrlCallback;
    using FailureCallback = NetworkConnectionService::FailureCallback;

    // Handed unchanged to the connection service.
    virtual void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                        const FailureCallback& onFailure) = 0;
    // onSuccess gets url with the server address and the port bound on the server; onFailure
    // may follow a success when the forwarding is lost. Both are posted to the owner thread.
    // Every request is answered; a requester whose callbacks call the same members of the same
    // receiver (guardedCall, thread-bound calls, also bound to one request number) as an earlier
    // one hears of a loss only once, through its latest callbacks.
    virtual void addRemotePortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                         const FailureCallback& onFailure) = 0;
    // Connection and RPC session up and the server address known.
    virtual bool isWorking() const = 0;
};

} // namespace service
