// Every HTTP request of one tunnel client, run concurrently by libcurl's multi interface and
// driven by the event loop: libcurl's sockets and timer wake it as soon as a transfer can move,
// and the loop's 10 ms poll of the open transfers remains as a safety net.
#pragma once

#include "tunnel/ByteArray.h"
#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/HttpSettings.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tx {

class HttpContext final : public CallableBase, public PolledTransfers {
public:
    struct Request {
        explicit Request(std::string url) : url(std::move(url)) {}

        std::string url;
        std::int32_t method = 0; // 1: POST; 0: libcurl decides (GET, or POST with a body)
        std::int64_t timeout = 0; // ms for the whole transfer; 0 or less: httpTimeout
        bool freshConnect = false;
        boost::shared_ptr<ByteArray> body; // null: no body
        std::map<std::string, std::string> headers; // an empty value removes libcurl's own header
    };

    struct Response {
        ErrorMessage error; // NoError whenever an HTTP answer arrived, whatever its status
        std::int64_t httpCode = 0; // 0 when the transfer failed
        boost::shared_ptr<ByteArray> body; // never null
    };

    using Callback = boost::function<void(const Response&)>;

    explicit HttpContext(Context& context);
    // Open transfers are dropped without calling their callbacks.
    ~HttpContext();

    // Starts a transfer; the callback runs once, later, from the event loop.
    void request(const Request& request, const Callback& callback);
    // Performs the transfer on the calling thread.
    Response requestSync(const Request& request);

    void checkForHandledTransfers() override;

    // Written by the owner before the first request; they apply to every request.
    ProxySettings proxySettings;
    std::string userAgent;
    std::int64_t httpTimeout = 10000; // ms
    // An answer whose body grows beyond this fails its transfer: within one answer a peer could
    // otherwise fill memory until the time-out. Far above what one tunnel transfer carries.
    std::size_t largestAnswerBody = 64 * 1024 * 1024;
    bool curlDebug = false;
    // Certificate authorities that an HTTPS server must chain to; empty: the system's store.
    std::string caFile;

private:
    struct Transfer;
    struct SocketWatch;

    static int onSocket(void* easy, int socket, int what, void* self, void* watch);
    static int onTimer(void* multi, long ms, void* self);
    static size_t onBodyData(char* data, size_t size, size_t count, void* transfer);
    static size_t onHeaderLine(char* data, size_t size, size_t count, void* transfer);
    void watchSocket(int socket, int what);
    void unwatchSocket(int socket);
    void armWait(const std::shared_ptr<SocketWatch>& watch, bool forWrite);
    void onSocketReady(const std::weak_ptr<SocketWatch>& watch, bool forWrite);
    void onTimeout();
    // Hands libcurl one event, then completes the transfers it finished.
    void act(int socket, int events);
    void finishDoneTransfers(int runningHandles);

    Transfer& initializeRequest(const Request& request);
    // The proxy login methods it asks for (a CURLAUTH_* mask), 0 without a proxy login.
    long applyHttpSettings(void* easy);
    bool hungUpBeforeTheLogin(const Transfer& transfer, int curlResult) const;
    void settleProxyAuth(void* easy);
    // Calls the callback, releases the libcurl handles and hands the record back.
    std::unique_ptr<Transfer> finishTransfer(void* easy, int curlResult);
    void finishRefusedTransfers();
    // Starts a transfer again on a fresh connection when its pooled one died before the
    // request was sent; false when it is finished as it is.
    bool retryOnFreshConnection(Transfer& transfer, int curlResult);

    // The one proxy login method a 407 offered that Auto asks for from then on; 0: none yet.
    long settledProxyAuth_ = 0;
    void* multi_;
    std::map<void*, std::unique_ptr<Transfer>> transfers_;
    std::map<int, std::shared_ptr<SocketWatch>> sockets_;
    boost::asio::steady_timer curlTimer_;
};

} // namespace tx
