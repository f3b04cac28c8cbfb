#include "tunnel/TcpServer.h"

#include "tunnel/CloseOnExec.h"
#include "tunnel/Log.h"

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
    ++acceptorRun_;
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
    // One accepted by a listening socket closed since: the listen after it runs its own accept.
    if (pendingRun_ == acceptorRun_)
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
    ++acceptorRun_;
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
    acceptor_->async_accept(
        CheckCall(*this, [this, run = acceptorRun_](const boost::system::error_code& result, tcp::socket socket) {
            handleAccept(result, std::move(socket), run);
        }));
}

void TcpServer::handleAccept(const boost::system::error_code& result, tcp::socket socket, unsigned acceptorRun)
{
    // Cancelled by a close, or completed for a listening socket closed since: the connection,
    // if any, goes with the socket object here.
    if (result == boost::asio::error::operation_aborted || acceptorRun != acceptorRun_)
        return;
    const AcceptFailure failure = acceptFailureOf(result);
    if (failure == AcceptFailure::Shortage || failure == AcceptFailure::ForItsConnection) {
        const std::string news = failedAccepts_.failed(failure, result.message());
        if (!news.empty())
            TX_LOG(failure == AcceptFailure::Shortage ? Error : Notice, news);
        acceptLater();
        return;
    }
    if (result) {
        TX_LOG(Debug, "accept error", result.message());
        if (acceptCallback_)
            acceptCallback_(ErrorMessage(error::AcceptError, result.message()));
        return;
    }
    if (const std::string news = failedAccepts_.accepted(); !news.empty())
        TX_LOG(Notice, news);
    TX_LOG(Debug, "accepted a new connection");
    setCloseOnExec(socket.native_handle());
    pendingConnection_ = std::make_unique<tcp::socket>(std::move(socket));
    pendingRun_ = acceptorRun;
    if (acceptCallback_)
        acceptCallback_(ErrorMessage());
}

// An accept at once would fail again at once for as long as the shortage or the refusal lasts.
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
