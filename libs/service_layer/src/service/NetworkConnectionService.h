#pragma once
// What a JSON-RPC endpoint watches: whether the connection it stands for is up (for the
// server connection, the SSH connection with its local SOCKS5 proxy) and where that proxy
// listens. Changes are announced through the Observable change signal. The server connection
// service implements it; LocalConnectionService stands for purely local peers.

#include "ErrorID.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class NetworkConnectionService : public Service {
public:
    static constexpr const char* cTypeName = "NetworkConnectionService";
    using UrlCallback = boost::function<void(const sl::Url&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    // A local port forwarded from the server side to url's host and port; onSuccess gets the
    // forwarding's address.
    virtual void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                        const FailureCallback& onFailure) = 0;
    // A port bound on the server at serverAddress, forwarded to url's host and port. onSuccess
    // gets url with that address and the bound port; onFailure may follow a success when the
    // connection ends. Both answer on the owner thread.
    virtual void addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress,
                                         const UrlCallback& onSuccess, const FailureCallback& onFailure) = 0;

    virtual bool isConnected() const = 0;
    // The local SOCKS5 proxy: loopback address and port, with its login when it has one.
    virtual sl::Url localSocks5_IP() const = 0;
};

} // namespace service
