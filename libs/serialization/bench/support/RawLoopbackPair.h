#pragma once
// The baseline of the loopback benchmarks: two raw asio sockets on one io thread moving a
// number of bytes in 8192-byte writes one after the other and 16 KiB receives.

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <cstdint>

namespace bench_support {

struct RawLoopbackPair {
    explicit RawLoopbackPair(uint64_t totalBytes) : total(totalBytes)
    {
        boost::asio::ip::tcp::acceptor acceptor(service, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        sender.connect(acceptor.local_endpoint());
        acceptor.accept(receiver);
    }
    // The time one transfer of the total takes.
    double seconds()
    {
        received = written = 0;
        const auto start = std::chrono::steady_clock::now();
        writeNext();
        readNext();
        service.restart();
        service.run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    const uint64_t total;
    boost::asio::io_service service;
    boost::asio::ip::tcp::socket sender{service}, receiver{service};
    std::array<char, 8192> out{};
    std::array<char, 16384> in{};
    uint64_t received = 0, written = 0;

private:
    void writeNext()
    {
        if (written >= total)
            return;
        boost::asio::async_write(sender, boost::asio::buffer(out), [this](const boost::system::error_code& e, size_t n) {
            written += n;
            if (!e)
                writeNext();
        });
    }
    void readNext()
    {
        if (received >= total)
            return;
        receiver.async_read_some(boost::asio::buffer(in), [this](const boost::system::error_code& e, size_t n) {
            received += n;
            if (!e)
                readNext();
        });
    }
};

} // namespace bench_support
