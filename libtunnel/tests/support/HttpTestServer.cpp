#include "support/HttpTestServer.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <istream>
#include <strings.h>

namespace tx::test {

using boost::asio::ip::tcp;

struct HttpTestServer::Connection {
    explicit Connection(boost::asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    boost::asio::streambuf input;
    std::string output;
    int answered = 0;
};

bool HttpRequestSeen::hasHeaderLine(const std::string& line) const
{
    for (const std::string& seen : headerLines) {
        if (seen == line)
            return true;
    }
    return false;
}

bool HttpRequestSeen::hasHeaderNamed(const std::string& name) const
{
    for (const std::string& seen : headerLines) {
        if (seen.size() > name.size() && seen[name.size()] == ':' &&
            ::strncasecmp(seen.data(), name.data(), name.size()) == 0)
            return true;
    }
    return false;
}

HttpTestServer::HttpTestServer(Context& context, Handler handler)
    : context_(context), handler_(std::move(handler)),
      acceptor_(context.ioService(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
{
    acceptNext();
}

HttpTestServer::~HttpTestServer()
{
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (const auto& weak : connections_) {
        if (auto connection = weak.lock())
            connection->socket.close(ignored);
    }
}

std::string HttpTestServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

void HttpTestServer::releaseHeld()
{
    auto held = std::move(held_);
    held_.clear();
    for (auto& [connection, reply] : held) {
        reply.hold = false;
        answer(connection, reply);
    }
}

void HttpTestServer::acceptNext()
{
    auto connection = std::make_shared<Connection>(context_.ioService());
    acceptor_.async_accept(connection->socket, [this, connection](const boost::system::error_code& error) {
        if (error)
            return;
        connections_.push_back(connection);
        readRequest(connection);
        acceptNext();
    });
}

void HttpTestServer::readRequest(const std::shared_ptr<Connection>& connection)
{
    boost::asio::async_read_until(
        connection->socket, connection->input, "\r\n\r\n",
        [this, connection](const boost::system::error_code& error, std::size_t headLength) {
            if (error)
                return;
            if (resetNextOnUsed_ && connection->answered > 0) {
                resetNextOnUsed_ = false;
                boost::system::error_code ignored;
                connection->socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
                connection->socket.close(ignored);
                return;
            }
            HttpRequestSeen request;
            std::istream in(&connection->input);
            std::string line;
            std::getline(in, line);
            const auto firstBlank = line.find(' ');
            request.method = line.substr(0, firstBlank);
            request.path = line.substr(firstBlank + 1, line.find(' ', firstBlank + 1) - firstBlank - 1);
            std::size_t contentLength = 0;
            while (std::getline(in, line) && line != "\r") {
                line.pop_back();
                request.headerLines.push_back(line);
                if (::strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
                    contentLength = std::stoul(line.substr(15));
            }
            const std::size_t buffered = connection->input.size();
            const std::size_t missing = contentLength > buffered ? contentLength - buffered : 0;
            boost::asio::async_read(
                connection->socket, connection->input, boost::asio::transfer_exactly(missing),
                [this, connection, request, contentLength](const boost::system::error_code& error, std::size_t) mutable {
                    if (error)
                        return;
                    request.body.resize(contentLength);
                    std::istream(&connection->input).read(request.body.data(), contentLength);
                    requests_.push_back(request);
                    answer(connection, handler_(request));
                });
        });
}

void HttpTestServer::answer(const std::shared_ptr<Connection>& connection, const HttpReply& reply)
{
    if (reply.hold) {
        held_.emplace_back(connection, reply);
        return;
    }
    ++connection->answered;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\nContent-Length: " +
                       std::to_string(reply.body.size()) + "\r\n";
    if (reply.closeConnection)
        head += "Connection: close\r\n";
    for (const std::string& line : reply.headerLines)
        head += line + "\r\n";
    connection->output = head + "\r\n" + (reply.cutBody ? reply.body.substr(0, reply.body.size() / 2) : reply.body);
    const bool close = reply.cutBody || reply.closeConnection;
    boost::asio::async_write(connection->socket, boost::asio::buffer(connection->output),
                             [this, connection, close](const boost::system::error_code& error, std::size_t) {
                                 if (close) {
                                     boost::system::error_code ignored;
                                     connection->socket.close(ignored);
                                 } else if (!error) {
                                     readRequest(connection);
                                 }
                             });
}

bool pumpUntil(Context& context, PolledTransfers& transfers, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    context.ioService().restart();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        context.ioService().poll();
        transfers.checkForHandledTransfers();
        context.ioService().poll();
    }
    return true;
}

} // namespace tx::test
