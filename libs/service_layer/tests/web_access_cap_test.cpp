// The cap of a web-access download, against a loopback HTTP server of the test: a body beyond
// the cap fails with 100002 as soon as it shows, whether its length is announced or it just
// keeps coming (the server never ends it), and a body within the cap arrives whole.
#include "network/WebAccessService.h"

#include <gtest/gtest.h>

#include "support/CoreApplication.h"
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>

using service::WebAccessService;

namespace {

// Answers every request with the header and body it was given and keeps the connection open.
class StallingHttpServer {
public:
    explicit StallingHttpServer(const QByteArray& answer) : mAnswer(answer)
    {
        mServer.listen(QHostAddress::LocalHost);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains("\r\n\r\n"))
                        socket->write(mAnswer);
                });
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/big").arg(mServer.serverPort())); }

private:
    QTcpServer mServer;
    QByteArray mAnswer;
};

struct Outcome {
    bool done = false;
    size_t bodyBytes = 0;
    hx::ErrorID error = hx::NoError;
};

Outcome downloadAtMost(const QByteArray& answer, qint64 maxBytes)
{
    test_support::coreApplication();
    StallingHttpServer server(answer);
    // Without onCreationDone the service has no proxy factory and goes straight to loopback.
    SmartPtr<WebAccessService> web(new WebAccessService);
    auto outcome = std::make_shared<Outcome>();
    web->downloadAtMost(
        server.url(), 0, maxBytes,
        [outcome](WebAccessService::ByteArrayPtr body) {
            outcome->bodyBytes = body->size();
            outcome->done = true;
        },
        [outcome](hx::ErrorID e) {
            outcome->error = e;
            outcome->done = true;
        });
    QElapsedTimer waited;
    waited.start();
    while (!outcome->done && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *outcome;
}

QByteArray answer(const QByteArray& header, int bodyBytes)
{
    return "HTTP/1.1 200 OK\r\n" + header + "\r\n" + QByteArray(bodyBytes, 'x');
}

} // namespace

TEST(WebAccessCap, ABodyBeyondTheCapFailsWhileItArrivesOneWithinArrivesWhole)
{
    const int cap = 64 * 1024;
    struct Case {
        const char* what;
        QByteArray answer;
        Outcome expected;
    } const cases[] = {
        {"announced beyond the cap", answer("Content-Length: 10000000\r\n", cap + 1), {true, 0, hx::sl_DataContentError}},
        {"unannounced, still coming", answer("", 2 * cap), {true, 0, hx::sl_DataContentError}},
        {"exactly the cap", answer(QByteArray("Content-Length: ") + QByteArray::number(cap) + "\r\n", cap),
         {true, static_cast<size_t>(cap), hx::NoError}},
    };
    for (const Case& item : cases) {
        const Outcome outcome = downloadAtMost(item.answer, cap);
        EXPECT_TRUE(outcome.done) << item.what;
        EXPECT_EQ(outcome.error, item.expected.error) << item.what;
        EXPECT_EQ(outcome.bodyBytes, item.expected.bodyBytes) << item.what;
    }
}

TEST(WebAccessCap, NoCallerGetsMoreThanTheServiceWideCap)
{
    const Outcome outcome = downloadAtMost(answer("Content-Length: 20000000\r\n", 1024),
                                           WebAccessService::cMaxDownloadBytes * 4);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, hx::sl_DataContentError);
}
