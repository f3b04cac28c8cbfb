#include "tunnel/AsioTcpSocketWrapper.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

namespace tx {
namespace {

constexpr int defaultReadSize = 8192;

void readHandler(const boost::system::error_code& error, std::size_t received,
                 const boost::shared_ptr<ByteArray>& bytes, const Socket::ReadCallback& callback)
{
    bytes->resize(received);
    if (error == boost::asio::error::eof)
        callback(ErrorMessage(error::EndOfFile, error.message()), bytes);
    else if (error)
        callback(ErrorMessage(error::ReadError, error.message()), bytes);
    else
        callback(ErrorMessage(), bytes);
}

void writeHandler(const boost::system::error_code& error, std::size_t sent,
                  const boost::shared_ptr<ByteArray>& /*kept alive until the write ends*/,
                  const Socket::WriteCallback& callback)
{
    if (error)
        callback(ErrorMessage(error::WriteError, error.message()), sent);
    else
        callback(ErrorMessage(), sent);
}

} // namespace

AsioTcpSocketWrapper::AsioTcpSocketWrapper(std::unique_ptr<boost::asio::ip::tcp::socket> socket)
    : socket_(std::move(socket))
{
}

AsioTcpSocketWrapper::~AsioTcpSocketWrapper()
{
    closeQuietly();
}

void AsioTcpSocketWrapper::read(int maximum, const ReadCallback& callback)
{
    auto bytes = boost::make_shared<ByteArray>(maximum < 0 ? defaultReadSize : maximum);
    socket_->async_read_some(boost::asio::buffer(bytes->data(), bytes->size()),
                             boost::bind(&readHandler, boost::placeholders::_1, boost::placeholders::_2, bytes,
                                         callback));
}

void AsioTcpSocketWrapper::write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback)
{
    boost::asio::async_write(*socket_, boost::asio::buffer(data->data(), data->size()),
                             boost::bind(&writeHandler, boost::placeholders::_1, boost::placeholders::_2, data,
                                         callback));
}

void AsioTcpSocketWrapper::writeEof()
{
    if (!socket_->is_open())
        return;
    boost::system::error_code ignored;
    socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

void AsioTcpSocketWrapper::close(const CloseCallback& callback)
{
    closeQuietly();
    if (callback)
        boost::asio::post(socket_->get_executor(), boost::bind(callback, ErrorMessage()));
}

void AsioTcpSocketWrapper::dumpDebug(std::ostream& out) const
{
    out << "tcp (open=" << (socket_->is_open() ? 1 : 0) << ")";
}

// Closing cancels outstanding operations; asio retries a close that would block in blocking mode.
void AsioTcpSocketWrapper::closeQuietly()
{
    if (!socket_->is_open())
        return;
    boost::system::error_code ignored;
    socket_->close(ignored);
}

} // namespace tx
