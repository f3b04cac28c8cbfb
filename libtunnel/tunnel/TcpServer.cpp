#include "tunnel/TcpServer.h"

#include "tunnel/AcceptErrors.h"
#include "tunnel/CloseOnExec.h"
#include "tunnel/Log.h"

#include <cerrno>


namespace tx {

using boost::asio::ip::tcp;

TcpServer::TcpServer(Context& context) : CallableBase(context) {}

TcpServer::~TcpServer()
{
    cancelAcceptWait();
    boost::system::error_code ignored;
    if (pendingConnection_)
        pendingConnection_->close(ignored);
    pendingConnection_.reset();
    if (acceptor_)
        acceptor_->close(ignored);
    acceptor_.reset();
}

void TcpServer::setEnableReuse(bool enable)
{
    enableReuse_ = enable;
}

ErrorMessage TcpServer::listen(const std::string& address, int port, const AcceptCallback& callback)
{
    boost::system::error_code error;
    const auto ipv4 = boost::asio::ip::make_address_v4(address, error);
    if (error)
        return ErrorMessage(error::ListenError, error.message());
    if (port < 0 || port > 65535)
        return ErrorMessage(error::ListenError,
                            boost::system::error_code(boost::asio::error::invalid_argument).message());

    const ErrorMessage opened = openAcceptor(tcp::endpoint(ipv4, static_cast<unsigned short>(port)));
    if (opened.code != error::NoError)
        return opened;
    acceptCallback_ = callback;
    acceptNext();
    return ErrorMessage();
}

ErrorMessage TcpServer::openAcceptor(const tcp::endpoint& endpoint)
{
    acceptor_ = std::make_unique<tcp::acceptor>(context().ioService());
    boost::system::error_code error;
    const char* step = "open";
    openCloseOnExec(*acceptor_, tcp::v4(), error);
    if (!error) {
        step = "set_option";
        acceptor_->set_option(tcp::acceptor::reuse_address(enableReuse_), error);
    }
    if (!error) {
        step = "bind";
        acceptor_->bind(endpoint, error);
    }
    if (!error) {
        step = "listen";
        acceptor_->listen(backlog_, error);
    }
    if (!error)
        return ErrorMessage();

    const std::string text = std::string(step) + ": " + error.message();
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
    TX_LOG(Debug, "Could not listen", text);
    return ErrorMessage(error::ListenError, text);
}

std::unique_ptr<tcp::socket> TcpServer::nextPendingConnection()
{
    if (!pendingConnection_)
        return nullptr;
    std::unique_ptr<tcp::socket> taken = std::move(pendingConnection_);
    acceptNext();
    return taken;
}

int TcpServer::port() const
{
    return acceptor_ ? acceptor_->local_endpoint().port() : 0;
}

std::string TcpServer::address() const
{
    return acceptor_ ? acceptor_->local_endpoint().address().to_string() : std::string();
}

ErrorMessage TcpServer::close()
{
    if (!acceptor_)
        return ErrorMessage(error::AcceptError, "Had not accepted");
    boost::system::error_code portError;
    const auto localPort = acceptor_->local_endpoint(portError).port();
    TX_LOG(Info, "Closing, was on port", localPort);
    cancelAcceptWait();
    boost::system::error_code error;
    acceptor_->close(error);
    acceptor_.reset();
    if (error)
        return ErrorMessage(error::AcceptError, error.message());
    return ErrorMessage();
}

// The accept fills a socket that the operation itself owns, so a server destroyed while an
// accepted connection is on its way leaves nothing behind that the completion could touch.
void TcpServer::acceptNext()
{
    if (!acceptor_)
        return;
    acceptor_->async_accept(CheckCall(*this, [this](const boost::system::error_code& result, tcp::socket socket) {
        handleAccept(result, std::move(socket));
    }));
}

namespace {

// The process or the system is out of descriptors or memory for the moment; the client that
// could not be taken waits in the backlog meanwhile.
bool isShortage(const boost::system::error_code& result)
{
    if (result.category() != boost::system::system_category())
        return false;
    const int code = result.value();
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

} // namespace

void TcpServer::handleAccept(const boost::system::error_code& result, tcp::socket socket)
{
    if (result == boost::asio::error::operation_aborted)
        return;
    if (isShortage(result)) {
        if (!shortageSaid_)
            TX_LOG(Error, "the server cannot accept for want of descriptors or memory (" + result.message() +
                              "): it tries again every", cAcceptRetryWaitMs, "ms until it can");
        shortageSaid_ = true;
        acceptLater();
        return;
    }
    if (failedForItsConnection(result)) {
        TX_LOG(Notice, "an accept failed for its connection (" + result.message() + "): the server takes the next");
        acceptNext();
        return;
    }
    if (result) {
        TX_LOG(Debug, "accept error", result.message());
        if (acceptCallback_)
            acceptCallback_(ErrorMessage(error::AcceptError, result.message()));
        return;
    }
    if (shortageSaid_)
        TX_LOG(Notice, "the server accepts again");
    shortageSaid_ = false;
    TX_LOG(Debug, "accepted a new connection");
    setCloseOnExec(socket.native_handle());
    pendingConnection_ = std::make_unique<tcp::socket>(std::move(socket));
    if (acceptCallback_)
        acceptCallback_(ErrorMessage());
}

// An accept at once would fail again at once for as long as the shortage lasts.
void TcpServer::acceptLater()
{
    acceptWait_ = context().postTimed(CheckCall(*this, [this] { acceptAfterWait(); }), cAcceptRetryWaitMs);
}

void TcpServer::acceptAfterWait()
{
    if (!acceptWait_)
        return; // closed during the wait, whose end was already on its way
    acceptWait_.reset();
    acceptNext();
}

void TcpServer::cancelAcceptWait()
{
    if (acceptWait_)
        acceptWait_->cancel();
    acceptWait_.reset();
}

} // namespace tx
