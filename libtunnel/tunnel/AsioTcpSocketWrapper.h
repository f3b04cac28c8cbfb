// A plain TCP connection as a tx::Socket.
#pragma once

#include "tunnel/Socket.h"

#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace tx {

class AsioTcpSocketWrapper : public Socket {
public:
    explicit AsioTcpSocketWrapper(std::unique_ptr<boost::asio::ip::tcp::socket> socket);
    ~AsioTcpSocketWrapper() override;

    void read(int maximum, const ReadCallback& callback) override;
    void write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback) override;
    void writeEof() override;
    void close(const CloseCallback& callback) override;
    void dumpDebug(std::ostream& out) const override;

private:
    void closeQuietly();

    std::unique_ptr<boost::asio::ip::tcp::socket> socket_;
    // Expires with the wrapper: a read readiness already queued then finds it gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tx
