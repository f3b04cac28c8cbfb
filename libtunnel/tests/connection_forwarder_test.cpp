#include "support/TunnelTestSupport.h"
#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/ConnectionForwarder.h"
#include "tunnel/TcpBackend.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>
#include <optional>

namespace tx {
namespace {

using boost::asio::ip::tcp;
using test::runUntil;

// A socket whose operations the test completes by hand.
class FakeSocket : public Socket {
public:
    explicit FakeSocket(Context& context, std::string name) : context_(context), name_(std::move(name)) {}

    void read(int, const ReadCallback& callback) override { readCallback = callback; }
    void write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback) override
    {
        written.append(data->begin(), data->end());
        writeCallback = callback;
    }
    void writeEof() override { eofWritten = true; }
    void close(const CloseCallback& callback) override
    {
        ++closes;
        if (callback && !closeHangs)
            boost::asio::post(context_.ioService(), [callback] { callback(ErrorMessage()); });
    }
    void dumpDebug(std::ostream& out) const override { out << name_; }

    void completeRead(const ErrorMessage& error, const std::string& data = "")
    {
        auto callback = std::move(readCallback);
        readCallback.clear();
        callback(error, boost::make_shared<ByteArray>(data.begin(), data.end()));
    }

    ReadCallback readCallback;
    WriteCallback writeCallback;
    std::string written;
    bool eofWritten = false;
    int closes = 0;
    bool closeHangs = false; // the close never completes

private:
    Context& context_;
    std::string name_;
};

class FakeBackend : public ConnectionBackend {
public:
    void connect(const ConnectCallback& callback) override { pending.push_back(callback); }
    std::vector<ConnectCallback> pending;
};

class ConnectionForwarderTest : public ::testing::Test {
protected:
    ConnectionForwarderTest()
    {
        setMinLogLevel(Debug);
        forwarder.setBackend(&backend);
        forwarder.connectErrorCallback = [this](const ErrorMessage& e) { connectErrors.push_back(e); };
    }
    ~ConnectionForwarderTest() override { setMinLogLevel(Notice); }

    boost::shared_ptr<FakeSocket> fake(const std::string& name)
    {
        return boost::make_shared<FakeSocket>(context, name);
    }

    test::LogCapture log;
    Context context;
    FakeBackend backend;
    ConnectionForwarder forwarder{context};
    std::vector<ErrorMessage> connectErrors;
};

TEST_F(ConnectionForwarderTest, FailedConnectFinishesTheConnectionAndReportsOnce)
{
    auto from = fake("local");
    forwarder.add(from);
    ASSERT_EQ(backend.pending.size(), 1u);
    backend.pending[0](ErrorMessage(error::ProxyAuthRequired, "Got bad http result code 407"), {});
    EXPECT_EQ(from->closes, 1);
    ASSERT_EQ(connectErrors.size(), 1u);
    EXPECT_EQ(connectErrors[0].code, error::ProxyAuthRequired);
    EXPECT_TRUE(log.contains("Connect to destination failed for 1 Err 16"));
    EXPECT_TRUE(log.contains("Finished connection 1 caused by Err 16"));
    forwarder.dump(1);
    EXPECT_TRUE(log.contains("No forwarded connections"));
    runUntil(context, [] { return false; });
}

TEST_F(ConnectionForwarderTest, CopiesEachDirectionOneOperationAtATime)
{
    auto from = fake("local");
    auto dest = fake("remote");
    forwarder.add(from);
    backend.pending[0](ErrorMessage(), dest);
    ASSERT_TRUE(from->readCallback && dest->readCallback);

    from->completeRead(ErrorMessage(), "request");
    EXPECT_EQ(dest->written, "request");
    EXPECT_FALSE(from->readCallback) << "a new read started before the write completed";
    dest->writeCallback(ErrorMessage(), 7);
    EXPECT_TRUE(from->readCallback);

    // The local side ends its stream: the destination hears it and may still answer.
    from->completeRead(ErrorMessage(error::EndOfFile, "End of file"));
    EXPECT_TRUE(dest->eofWritten);
    dest->completeRead(ErrorMessage(), "answer");
    EXPECT_EQ(from->written, "answer");
    from->writeCallback(ErrorMessage(), 6);
    EXPECT_EQ(dest->closes, 0);
    dest->completeRead(ErrorMessage(error::EndOfFile, "End of file"));
    EXPECT_EQ(from->closes, 1);
    EXPECT_EQ(dest->closes, 1);
    EXPECT_TRUE(log.contains("Finishing 1 as both ends quit their connection"));
    EXPECT_TRUE(log.contains("Finished connection 1 caused by NoError"));
    runUntil(context, [] { return false; });
}

TEST_F(ConnectionForwarderTest, ReadErrorClosesBothAndLateCompletionsAreIgnored)
{
    auto from = fake("local");
    auto dest = fake("remote");
    forwarder.add(from);
    backend.pending[0](ErrorMessage(), dest);
    dest->completeRead(ErrorMessage(), "data");
    from->completeRead(ErrorMessage(error::ReadError, "Connection reset by peer"));
    EXPECT_EQ(from->closes, 1);
    EXPECT_EQ(dest->closes, 1);
    EXPECT_TRUE(log.contains("Cannot read on 'from' of 1 Err 11 Connection reset by peer"));
    from->writeCallback(ErrorMessage(), 4); // the write of "data" ends after the connection
    EXPECT_EQ(from->closes, 1);
    runUntil(context, [] { return false; });
}

TEST(ConnectionForwarderLifetime, SocketsWhoseCloseNeverEndsGoWithTheForwarder)
{
    Context context;
    FakeBackend backend;
    boost::weak_ptr<FakeSocket> watched;
    {
        ConnectionForwarder forwarder(context);
        forwarder.setBackend(&backend);
        auto from = boost::make_shared<FakeSocket>(context, "local");
        from->closeHangs = true;
        watched = from;
        forwarder.add(from);
        from.reset();
        backend.pending[0](ErrorMessage(error::ConnectError, "refused"), {});
        EXPECT_FALSE(watched.expired()) << "released before its close completed";
    }
    EXPECT_TRUE(watched.expired());
}

TEST_F(ConnectionForwarderTest, TableDumpAndShutdownFollowIds)
{
    auto a = fake("A");
    auto b = fake("B");
    auto c = fake("C");
    forwarder.add(a);
    forwarder.add(b);
    forwarder.add(c);
    backend.pending[0](ErrorMessage(), fake("A-dest"));
    forwarder.dump(7);
    EXPECT_TRUE(log.contains("[ Debug]"));
    EXPECT_TRUE(log.contains("\t1 fromEof: 0 destEof: 0\n\t  from: A\n\t  dest: A-dest\n"));
    EXPECT_TRUE(log.contains("\t2 fromEof: 0 destEof: 0\n\t  from: B\n\t  dest: no destination yet\n"));

    forwarder.shutdown();
    const std::string all = [&] {
        std::string joined;
        for (const auto& line : log.lines())
            joined += line + "\n";
        return joined;
    }();
    const auto first = all.find("Finished connection 1 caused by Err 5 Aborted by user");
    const auto third = all.find("Finished connection 3 caused by Err 5 Aborted by user");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, third);
    EXPECT_EQ(a->closes + b->closes + c->closes, 3);

    // A late connect result for a finished connection is closed again.
    auto late = fake("late");
    backend.pending[1](ErrorMessage(), late);
    EXPECT_EQ(late->closes, 1);

    forwarder.add(fake("D"));
    EXPECT_TRUE(log.contains("Added connection 4"));
    runUntil(context, [] { return false; });
}

TEST_F(ConnectionForwarderTest, ForwardsRealTcpConnectionsWithHalfClose)
{
    tcp::acceptor destination(context.ioService(), {boost::asio::ip::address_v4::loopback(), 0});
    TcpBackend tcpBackend(context, destination.local_endpoint());
    forwarder.setBackend(&tcpBackend);

    tcp::acceptor local(context.ioService(), {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket client(context.ioService());
    client.connect(local.local_endpoint());
    auto accepted = std::make_unique<tcp::socket>(context.ioService());
    local.accept(*accepted);
    forwarder.add(boost::make_shared<AsioTcpSocketWrapper>(std::move(accepted)));

    tcp::socket server(context.ioService());
    bool serverAccepted = false;
    destination.async_accept(server, [&](const boost::system::error_code&) { serverAccepted = true; });
    ASSERT_TRUE(runUntil(context, [&] { return serverAccepted; }));

    boost::asio::write(client, boost::asio::buffer(std::string("question")));
    client.shutdown(tcp::socket::shutdown_send);
    std::string received(8, '\0');
    bool questionArrived = false;
    boost::asio::async_read(server, boost::asio::buffer(received),
                            [&](const boost::system::error_code&, std::size_t) { questionArrived = true; });
    ASSERT_TRUE(runUntil(context, [&] { return questionArrived; }));
    EXPECT_EQ(received, "question");

    const std::string answer(100000, 'a');
    boost::asio::write(server, boost::asio::buffer(answer));
    server.shutdown(tcp::socket::shutdown_send);
    std::string answered;
    std::array<char, 4096> chunk;
    bool clientDone = false;
    std::function<void()> readMore = [&] {
        client.async_read_some(boost::asio::buffer(chunk), [&](const boost::system::error_code& e, std::size_t n) {
            answered.append(chunk.data(), n);
            if (e)
                clientDone = true;
            else
                readMore();
        });
    };
    readMore();
    ASSERT_TRUE(runUntil(context, [&] { return clientDone && log.contains("caused by NoError"); }));
    EXPECT_EQ(answered, answer);
}

} // namespace
} // namespace tx
