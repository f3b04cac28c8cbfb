#include "tunnel/AsioTcpSocketWrapper.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>

namespace tx {
namespace {

constexpr std::size_t smallestRead = 8192;
// A read without maximum takes what has arrived, up to this much: a tunnel request then
// carries everything the local side has written meanwhile.
constexpr std::size_t largestRead = 1 << 20;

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
    if (maximum >= 0) {
        auto bytes = boost::make_shared<ByteArray>();
        bytes->resize(static_cast<std::size_t>(maximum)); // unset: the read overwrites what it keeps
        socket_->async_read_some(boost::asio::buffer(bytes->data(), bytes->size()),
                                 boost::bind(&readHandler, boost::placeholders::_1, boost::placeholders::_2, bytes,
                                             callback));
        return;
    }
    // Wait first, then size the buffer by what is there.
    const std::weak_ptr<int> alive = lifetime_;
    socket_->async_wait(boost::asio::ip::tcp::socket::wait_read, [this, alive, callback](boost::system::error_code error) {
        auto bytes = boost::make_shared<ByteArray>();
        if (!error && alive.expired())
            error = boost::asio::error::operation_aborted;
        if (error) {
            readHandler(error, 0, bytes, callback);
            return;
        }
        boost::system::error_code status;
        const std::size_t waiting = socket_->available(status);
        bytes->resize(std::min(std::max(waiting, smallestRead), largestRead));
        const std::size_t received = socket_->read_some(boost::asio::buffer(bytes->data(), bytes->size()), status);
        readHandler(status, received, bytes, callback);
    });
}

void AsioTcpSocketWrapper::write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback)
{
    // asio's own completion conditions hand the socket at most 64 KiB per call: a tunnel answer
    // of a megabyte would take sixteen system calls and as many turns of the loop. This one
    // offers all that is left, which the socket takes in one call where its buffer has room.
    const std::size_t size = data->size();
    const auto everythingLeft = [size](const boost::system::error_code& error, std::size_t sent) -> std::size_t {
        return error ? 0 : size - sent;
    };
    boost::asio::async_write(*socket_, boost::asio::buffer(data->data(), size), everythingLeft,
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
