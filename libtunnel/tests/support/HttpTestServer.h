// A small HTTP/1.1 server on the test's event loop: it records every request and answers with what
// the test's handler returns, or holds the answer until the test releases it.
#pragma once

#include "tunnel/Context.h"

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tx::test {

struct HttpRequestSeen {
    std::string method;
    std::string path;
    std::vector<std::string> headerLines; // as sent, without line ends
    std::string body;

    bool hasHeaderLine(const std::string& line) const;
    bool hasHeaderNamed(const std::string& name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    bool hold = false; // answer only at releaseHeld()
    bool cutBody = false; // announce the whole body, send half of it and close the connection
    bool closeConnection = false; // answer with "Connection: close" and end the connection after it
    std::vector<std::string> headerLines{}; // further header lines, without line ends
};

class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

    HttpTestServer(Context& context, Handler handler);
    ~HttpTestServer();

    std::string url() const; // "http://127.0.0.1:<port>"
    const std::vector<HttpRequestSeen>& requests() const { return requests_; }
    // Sends every held answer.
    void releaseHeld();
    int heldCount() const { return static_cast<int>(held_.size()); }
    // The next request that comes on a connection which has already been answered is cut
    // off by a reset as soon as its head has arrived, before its body is read.
    void resetNextRequestOnUsedConnection() { resetNextOnUsed_ = true; }
    int acceptedConnections() const { return static_cast<int>(connections_.size()); }

private:
    struct Connection;
    void acceptNext();
    void readRequest(const std::shared_ptr<Connection>& connection);
    void answer(const std::shared_ptr<Connection>& connection, const HttpReply& reply);

    Context& context_;
    Handler handler_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::vector<HttpRequestSeen> requests_;
    std::vector<std::pair<std::shared_ptr<Connection>, HttpReply>> held_;
    std::vector<std::weak_ptr<Connection>> connections_;
    bool resetNextOnUsed_ = false;
};

// Runs the loop and drives the HTTP transfers by hand until done() holds; for tests whose loop
// clock is frozen, so the loop's own 10 ms poll does not run. False after ten seconds.
bool pumpUntil(Context& context, PolledTransfers& transfers, const std::function<bool()>& done);

} // namespace tx::test
