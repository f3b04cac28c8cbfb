// The cap of a web-access download, against loopback HTTP and HTTPS servers of the test: a body
// beyond the cap fails with 100002 as soon as it shows, whether its length is announced or it
// just keeps coming (the server never ends it), and a body within the cap arrives whole. The
// cap counts the bytes on the wire: an answer is asked for unencoded and a compressed one is
// never inflated, and an answer whose header never ends fails once its time is up. Redirections
// from https never go on to plain http.
#include "network/WebAccessService.h"

#include <gtest/gtest.h>

#include "middleware/common/NetworkErrorMapping.h"
#include "support/CoreApplication.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"
#include "support/TrustedAuthority.h"
#include <QElapsedTimer>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <string>

using service::WebAccessService;

namespace {

// A certificate for 127.0.0.1 that this process trusts, made once for the program.
class LoopbackCertificate {
public:
    static const LoopbackCertificate& get()
    {
        static const LoopbackCertificate certificate;
        return certificate;
    }
    std::string certificateFile() const { return mFolder / "cert.pem"; }
    std::string keyFile() const { return mFolder / "key.pem"; }

private:
    LoopbackCertificate()
    {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            keyFile() + "' -out '" + certificateFile() + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        test_support::trustAuthority(certificateFile());
    }
    test_support::TempFolder mFolder;
};

// Answers every request with the header and body it was given and keeps the connection open;
// with a refill, writes that again and again for as long as the peer reads. Over TLS when
// asked for https. Keeps the text of the requests it received.
class StallingHttpServer : public QTcpServer {
public:
    explicit StallingHttpServer(const QByteArray& answer, const QByteArray& refill = {}, const char* scheme = "http")
        : mAnswer(answer), mRefill(refill), mScheme(scheme)
    {
        if (mScheme == "https")
            LoopbackCertificate::get(); // trusted before the first request is made
        listen(QHostAddress::LocalHost);
        QObject::connect(this, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url() const { return QUrl(QString("%1://127.0.0.1:%2/big").arg(mScheme).arg(serverPort())); }
    const QByteArray& requests() const { return mRequests; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (mScheme != "https") {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(QString::fromStdString(LoopbackCertificate::get().certificateFile()));
        socket->setPrivateKey(QString::fromStdString(LoopbackCertificate::get().keyFile()), QSsl::Ec);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            mRequests += socket->readAll();
            if (mRequests.contains("\r\n\r\n"))
                socket->write(mAnswer);
        });
        if (!mRefill.isEmpty())
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                if (socket->bytesToWrite() < 64 * 1024)
                    socket->write(mRefill);
            });
    }

    QByteArray mAnswer;
    QByteArray mRefill;
    QString mScheme;
    QByteArray mRequests;
};

struct Outcome {
    bool done = false;
    size_t bodyBytes = 0;
    hx::ErrorID error = hx::NoError;
};

Outcome downloadAtMost(const QUrl& url, qint64 maxBytes, int waitMs = 5000)
{
    // Without onCreationDone the service has no proxy factory and goes straight to loopback.
    SmartPtr<WebAccessService> web(new WebAccessService);
    auto outcome = std::make_shared<Outcome>();
    web->downloadAtMost(
        url, 0, maxBytes,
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
    while (!outcome->done && waited.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *outcome;
}

Outcome downloadAtMost(const QByteArray& answer, qint64 maxBytes)
{
    test_support::coreApplication();
    StallingHttpServer server(answer);
    return downloadAtMost(server.url(), maxBytes);
}

QByteArray answer(const QByteArray& header, int bodyBytes)
{
    return "HTTP/1.1 200 OK\r\n" + header + "\r\n" + QByteArray(bodyBytes, 'x');
}

// A gzip stream of that many zero bytes: about a thousandth of their size.
QByteArray gzippedZeros(qint64 count)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = count; left >= 0; left -= zeros.size()) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(std::min<qint64>(left, zeros.size()));
        const int flush = left <= zeros.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, static_cast<int>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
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

TEST(WebAccessCap, AnEncodedAnswerIsTakenAsItsWireBytesAndNeverInflated)
{
    test_support::coreApplication();
    const int cap = 64 * 1024;
    // 1 MiB inflated, a thousand bytes on the wire: within the cap as it comes.
    const QByteArray small = gzippedZeros(1 << 20);
    StallingHttpServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                              QByteArray::number(small.size()) + "\r\n\r\n" + small);
    const Outcome outcome = downloadAtMost(server.url(), cap);
    EXPECT_EQ(outcome.error, hx::NoError);
    EXPECT_EQ(outcome.bodyBytes, static_cast<size_t>(small.size()));
    EXPECT_TRUE(server.requests().toLower().contains("accept-encoding: identity\r\n")) << server.requests().data();
    EXPECT_FALSE(server.requests().toLower().contains("gzip")) << server.requests().data();

    // 256 MiB inflated, about 256 KiB on the wire: cut off at the cap without growing the memory.
    const QByteArray bombAnswer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzippedZeros(qint64(256) << 20);
    Outcome bomb;
    const long rise = test_support::memoryRiseKiBDuring([&] { bomb = downloadAtMost(bombAnswer, cap); });
    EXPECT_TRUE(bomb.done);
    EXPECT_EQ(bomb.error, hx::sl_DataContentError);
    EXPECT_LT(rise, 32 * 1024);
}

TEST(WebAccessCap, AnswerHeadersThatNeverEndFailOnceTheirTimeIsUp)
{
    test_support::coreApplication();
    StallingHttpServer server("HTTP/1.1 200 OK\r\n", ("X-Pad: " + QByteArray(1000, 'a') + "\r\n").repeated(64));
    QElapsedTimer took;
    took.start();
    const Outcome outcome = downloadAtMost(server.url(), 64 * 1024, WebAccessService::cMaxHeaderWaitMs + 10000);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, hx::sl_DataContentError);
    EXPECT_GE(took.elapsed(), WebAccessService::cMaxHeaderWaitMs);
}

TEST(WebAccessCap, ARedirectionFromHttpsNeverGoesOnToPlainHttp)
{
    test_support::coreApplication();
    struct Case {
        const char* from;
        const char* to;
        hx::ErrorID error;
    } const cases[] = {
        {"https", "http", hx::sl_UnsupportedProtocol},
        {"http", "https", hx::NoError},
        {"https", "https", hx::NoError},
        {"http", "http", hx::NoError},
    };
    for (const Case& c : cases) {
        StallingHttpServer target("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nSECRET", {}, c.to);
        StallingHttpServer source("HTTP/1.1 302 Found\r\nLocation: " + target.url().toEncoded() +
                                      "\r\nContent-Length: 0\r\n\r\n",
                                  {}, c.from);
        const Outcome outcome = downloadAtMost(source.url(), 1024);
        const bool followed = c.error == hx::NoError;
        EXPECT_EQ(outcome.error, c.error) << c.from << " to " << c.to;
        EXPECT_EQ(outcome.bodyBytes, followed ? 6u : 0u) << c.from << " to " << c.to;
        EXPECT_EQ(target.requests().isEmpty(), !followed) << c.from << " to " << c.to;
    }
}
