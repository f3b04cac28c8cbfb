#include "support/TunnelTestSupport.h"
#include "tunnel/AsioTcpSocketWrapper.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

namespace tx {
namespace {

using boost::asio::ip::tcp;
using test::runUntil;

struct ReadResult {
    ErrorMessage error;
    boost::shared_ptr<ByteArray> bytes;
};

struct WriteResult {
    ErrorMessage error;
    std::uint64_t written = 0;
};

// A wrapper around one end of a loopback connection; the test drives the other end directly.
class TcpSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tcp::acceptor acceptor(context.ioService(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
        peer.connect(acceptor.local_endpoint());
        auto accepted = std::make_unique<tcp::socket>(context.ioService());
        acceptor.accept(*accepted);
        wrapper = std::make_shared<AsioTcpSocketWrapper>(std::move(accepted));
    }

    std::optional<ReadResult> readOnce(int maximum)
    {
        std::optional<ReadResult> result;
        wrapper->read(maximum, [&](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& b) {
            result = ReadResult{e, b};
        });
        EXPECT_FALSE(result) << "a callback ran inside read";
        EXPECT_TRUE(runUntil(context, [&] { return result.has_value(); }));
        return result;
    }

    std::string dumped() const
    {
        std::ostringstream out;
        wrapper->dumpDebug(out);
        return out.str();
    }

    Context context;
    tcp::socket peer{context.ioService()};
    std::shared_ptr<AsioTcpSocketWrapper> wrapper;
};

TEST_F(TcpSocketTest, ReadDeliversWhatArrivedUpToTheMaximum)
{
    boost::asio::write(peer, boost::asio::buffer(std::string(10000, 'x')));
    auto first = readOnce(-1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error.code, error::NoError);
    EXPECT_GT(first->bytes->size(), 0u);
    EXPECT_LE(first->bytes->size(), 10000u); // without a maximum: what has arrived

    size_t total = first->bytes->size();
    while (total < 10000) {
        auto next = readOnce(100);
        ASSERT_TRUE(next);
        ASSERT_EQ(next->error.code, error::NoError);
        ASSERT_LE(next->bytes->size(), 100u);
        EXPECT_EQ(*next->bytes, ByteArray(next->bytes->size(), 'x'));
        total += next->bytes->size();
    }
    EXPECT_EQ(total, 10000u);
}

TEST_F(TcpSocketTest, ReadOfNothingCompletesWithoutData)
{
    auto result = readOnce(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.code, error::NoError);
    EXPECT_TRUE(result->bytes->empty());
}

TEST_F(TcpSocketTest, PeerClosingGivesEndOfFile)
{
    peer.close();
    auto result = readOnce(-1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.code, error::EndOfFile);
    EXPECT_EQ(result->error.text, "End of file");
    EXPECT_TRUE(result->bytes->empty());
}

TEST_F(TcpSocketTest, WriteSendsEveryByteAndWriteEofEndsTheStream)
{
    auto data = boost::make_shared<ByteArray>(1 << 20);
    for (size_t i = 0; i < data->size(); ++i)
        (*data)[i] = static_cast<char>(i * 7);

    std::optional<WriteResult> written;
    wrapper->write(data, [&](const ErrorMessage& e, std::uint64_t n) {
        written = WriteResult{e, n};
        wrapper->writeEof();
    });
    std::string received;
    std::array<char, 65536> chunk{};
    boost::system::error_code readError;
    std::function<void()> readMore = [&] {
        peer.async_read_some(boost::asio::buffer(chunk), [&](const boost::system::error_code& e, size_t n) {
            received.append(chunk.data(), n);
            readError = e;
            if (!e)
                readMore();
        });
    };
    readMore();
    ASSERT_TRUE(runUntil(context, [&] { return written && readError; }));
    EXPECT_EQ(written->error.code, error::NoError);
    EXPECT_EQ(written->written, data->size());
    EXPECT_EQ(readError, boost::asio::error::eof);
    EXPECT_EQ(received, std::string(data->begin(), data->end()));
}

TEST_F(TcpSocketTest, CloseCancelsTheReadAndReportsLater)
{
    std::optional<ReadResult> read;
    std::optional<ErrorMessage> closed;
    wrapper->read(-1, [&](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& b) { read = ReadResult{e, b}; });
    wrapper->close([&](const ErrorMessage& e) { closed = e; });
    EXPECT_FALSE(closed) << "the close callback ran inside close";
    ASSERT_TRUE(runUntil(context, [&] { return read && closed; }));
    EXPECT_EQ(read->error.code, error::ReadError);
    EXPECT_EQ(read->error.text, std::strerror(ECANCELED));
    EXPECT_EQ(closed->code, error::NoError);
    EXPECT_EQ(dumped(), "tcp (open=0)");
}

TEST_F(TcpSocketTest, ClosedSocketRefusesWorkQuietly)
{
    EXPECT_EQ(dumped(), "tcp (open=1)");
    wrapper->close({});
    wrapper->writeEof();
    wrapper->close({});

    std::optional<WriteResult> written;
    wrapper->write(boost::make_shared<ByteArray>(3, 'a'),
                   [&](const ErrorMessage& e, std::uint64_t n) { written = WriteResult{e, n}; });
    auto read = readOnce(-1);
    ASSERT_TRUE(runUntil(context, [&] { return written.has_value(); }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->error.code, error::ReadError);
    EXPECT_EQ(read->error.text, std::strerror(EBADF));
    EXPECT_EQ(written->error.code, error::WriteError);
    EXPECT_EQ(written->error.text, std::strerror(EBADF));
    EXPECT_EQ(written->written, 0u);
}

TEST_F(TcpSocketTest, DestroyingTheWrapperWithAReadOutstandingClosesTheConnection)
{
    std::optional<ReadResult> read;
    wrapper->read(-1, [&](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& b) { read = ReadResult{e, b}; });
    wrapper.reset();
    ASSERT_TRUE(runUntil(context, [&] { return read.has_value(); }));
    EXPECT_EQ(read->error.code, error::ReadError);

    char byte = 0;
    boost::system::error_code peerError;
    boost::asio::read(peer, boost::asio::buffer(&byte, 1), peerError);
    EXPECT_EQ(peerError, boost::asio::error::eof);
}

} // namespace
} // namespace tx
