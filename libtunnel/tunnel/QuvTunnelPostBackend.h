// The backend that carries TCP streams through the tunnel gateway by plain HTTP POST requests:
// "/connect.cgi" opens the gateway's connection to the destination, "/transfer.cgi" moves bytes
// both ways, "/close.cgi" ends it. Each request body starts with 0x01.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"
#include "tunnel/HttpContext.h"

#include <cstdint>
#include <string>

namespace tx {

class QuvTunnelPostBackend : public ConnectionBackend, public CallableBase {
public:
    QuvTunnelPostBackend(Context& context, HttpContext& httpContext);

    // Plain stores; the options layer checks the values. Interval changes reach existing sockets.
    void setTunnelServer(const std::string& url) { tunnelServer_ = url; }
    void setDestination(const std::string& host, int port);
    void setMinimalPollInterval(int ms) { minimalPollInterval_ = ms; }
    void setMaximalPollInterval(int ms) { maximalPollInterval_ = ms; }
    void setFastSendInterval(int ms) { fastSendInterval_ = ms; }

    // The callback gets a QuvTunnelPostSocket, or an error with an empty pointer; it is dropped
    // when the backend is gone before the gateway answers.
    void connect(const ConnectCallback& callback) override;

    const std::string& tunnelServer() const { return tunnelServer_; }
    HttpContext& httpContext() const { return httpContext_; }
    int minimalPollInterval() const { return minimalPollInterval_; }
    int maximalPollInterval() const { return maximalPollInterval_; }
    int fastSendInterval() const { return fastSendInterval_; }

    // Fill a request made with an empty URL. The connect body is 0x01 "host:port" 0x00; the transfer
    // and close bodies are 0x01, the handle little-endian, 0x00 (a transfer's payload follows).
    static void formatConnectRequest(const std::string& tunnelServer, const std::string& host, int port,
                                     HttpContext::Request* request);
    static void formatTransferRequest(const std::string& tunnelServer, unsigned int handle,
                                      HttpContext::Request* request);
    static void formatCloseRequest(const std::string& tunnelServer, unsigned int handle, HttpContext::Request* request);

private:
    void onConnect(const HttpContext::Response& response, const ConnectCallback& callback);

    HttpContext& httpContext_;
    std::string tunnelServer_;
    std::string destinationHost_;
    std::int32_t destinationPort_ = 0;
    std::int32_t minimalPollInterval_ = 10;
    std::int32_t maximalPollInterval_ = 500;
    std::int32_t fastSendInterval_ = 50;
};

// ProxyAuthRequired for 407, NoError for 200, fallback for every other status.
error::Error toErrorCode(long httpStatus, error::Error fallback);

// Judges the gateway's answer to a connect request; on NoError *handle names the new connection.
ErrorMessage interpretConnectAnswer(const HttpContext::Response& response, std::uint32_t* handle);

} // namespace tx
