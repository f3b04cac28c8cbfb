#include "tunnel/QuvTunnelPostBackend.h"

#include "tunnel/Log.h"
#include "tunnel/QuvTunnelPostSocket.h"
#include "tunnel/Split.h"

#include <boost/make_shared.hpp>

namespace tx {
namespace {

boost::shared_ptr<ByteArray> handleBody(unsigned int handle)
{
    auto body = boost::make_shared<ByteArray>();
    body->push_back('\x01');
    for (int shift = 0; shift < 32; shift += 8)
        body->push_back(static_cast<char>((handle >> shift) & 0xff));
    body->push_back('\0');
    return body;
}

void fillPost(const std::string& url, HttpContext::Request* request)
{
    request->url = url;
    request->method = 1;
    request->headers["Content-Type"] = "application/octet-stream";
}

// Decimal with an optional sign; "-" gives the two's complement. Nothing else may follow.
bool parseHandle(const std::string& word, std::uint32_t* handle)
{
    size_t position = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+'))
        position = 1;
    if (position == word.size())
        return false;
    std::uint64_t value = 0;
    for (; position < word.size(); ++position) {
        if (word[position] < '0' || word[position] > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(word[position] - '0');
        if (value > 0xffffffffULL)
            return false;
    }
    *handle = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return true;
}

// An answer may be megabytes long: the log shows the words of its first few hundred bytes.
void logAnswerStart(const ByteArray& body)
{
    constexpr std::size_t loggedBytes = 256;
    const std::string text = toString(body);
    for (const std::string& word : split(text.substr(0, loggedBytes), ' '))
        TX_LOG(Warn, word);
    if (text.size() > loggedBytes)
        TX_LOG(Warn, "and", text.size() - loggedBytes, "more bytes");
}

} // namespace

error::Error toErrorCode(long httpStatus, error::Error fallback)
{
    if (httpStatus == 407)
        return error::ProxyAuthRequired;
    if (httpStatus == 200)
        return error::NoError;
    return fallback;
}

ErrorMessage interpretConnectAnswer(const HttpContext::Response& response, std::uint32_t* handle)
{
    if (response.error.code != error::NoError)
        return response.error.prepend(error::TunnelHttpError, "Http Could not connect to tunnel");
    if (response.httpCode != 200)
        return response.error.prepend(toErrorCode(static_cast<long>(response.httpCode), error::TunnelHttpError),
                                      "Got bad http result code " + std::to_string(response.httpCode));
    const std::vector<std::string> words = split(toString(*response.body), ' ');
    if (words.size() == 1 && words[0] == "FAILED") {
        TX_LOG(Notice, "Tunnel could not connect destination");
        return ErrorMessage(error::DestinationUnreachable);
    }
    if (words.size() < 2 || (words[0] != "OK" && words[0] != "FAILED")) {
        TX_LOG(Warn, "Tunnel send bad protocol");
        TX_LOG(Warn, "Got: ", words.size());
        logAnswerStart(*response.body);
        return ErrorMessage(error::BadTunnelReply);
    }
    if (words[0] == "FAILED") {
        TX_LOG(Notice, "Tunnel could not connect destination");
        return ErrorMessage(error::DestinationUnreachable, words[1]);
    }
    if (!parseHandle(words[1], handle)) {
        TX_LOG(Warn, "Tunnel sent bad handle");
        return ErrorMessage(error::BadTunnelReply, "Bad tunnel handle");
    }
    return ErrorMessage();
}

QuvTunnelPostBackend::QuvTunnelPostBackend(Context& context, HttpContext& httpContext)
    : CallableBase(context), httpContext_(httpContext)
{
}

void QuvTunnelPostBackend::setDestination(const std::string& host, int port)
{
    destinationHost_ = host;
    destinationPort_ = port;
}

void QuvTunnelPostBackend::connect(const ConnectCallback& callback)
{
    HttpContext::Request request("");
    formatConnectRequest(tunnelServer_, destinationHost_, destinationPort_, &request);
    TX_LOG(Info, "Connecting tunnel");
    httpContext_.request(request, CheckCall(*this, [this, callback](const HttpContext::Response& response) {
                             onConnect(response, callback);
                         }));
}

void QuvTunnelPostBackend::onConnect(const HttpContext::Response& response, const ConnectCallback& callback)
{
    std::uint32_t handle = 0;
    const ErrorMessage result = interpretConnectAnswer(response, &handle);
    if (result.code != error::NoError) {
        callback(result, {});
        return;
    }
    TX_LOG(Info, "Connected to tunnel, tunnel connected to destination");
    callback(result, boost::make_shared<QuvTunnelPostSocket>(*this, handle));
}

void QuvTunnelPostBackend::formatConnectRequest(const std::string& tunnelServer, const std::string& host, int port,
                                                HttpContext::Request* request)
{
    fillPost(tunnelServer + "/connect.cgi", request);
    request->headers["Expect"] = "";
    request->freshConnect = true;
    TX_LOG(Info, "Connecting to dest : ", host, port);
    const std::string destination = host + ":" + std::to_string(port);
    auto body = boost::make_shared<ByteArray>();
    body->push_back('\x01');
    body->insert(body->end(), destination.begin(), destination.end());
    body->push_back('\0');
    request->body = body;
}

void QuvTunnelPostBackend::formatTransferRequest(const std::string& tunnelServer, unsigned int handle,
                                                 HttpContext::Request* request)
{
    fillPost(tunnelServer + "/transfer.cgi", request);
    request->headers["Expect"] = "";
    request->body = handleBody(handle);
}

void QuvTunnelPostBackend::formatCloseRequest(const std::string& tunnelServer, unsigned int handle,
                                              HttpContext::Request* request)
{
    fillPost(tunnelServer + "/close.cgi", request);
    request->headers["Connection"] = "Close";
    request->body = handleBody(handle);
}

} // namespace tx
