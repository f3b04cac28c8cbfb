// The object store's signing call as it goes on the wire and what its answers become: the
// params text, the request to a signed URL (kept as signed, https only) and the decoding of
// answers of every shape into exactly one continuation.
#include "s3/S3Signing.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>
#include <limits>
#include <string>

namespace {

using service::s3::handedOverBoundMs;
using service::s3::isSendable;
using service::s3::largestBufferedUpload;
using service::s3::signedRequest;
using service::s3::signedUrlDecoder;
using service::s3::signingParams;

TEST(S3Signing, ParamsNameTheOperationThenItsPairsInNameOrder)
{
    EXPECT_EQ(R"(["putObjectAcl",[["ACL","public-read"],["Bucket",""],["Key","k"]]])",
              signingParams("putObjectAcl", {{"Key", "k"}, {"Bucket", ""}, {"ACL", "public-read"}}));
    EXPECT_EQ("[\"deleteObject\",[[\"Bucket\",\"b\\\"\"],[\"Key\",\"\xc3\xa4 x.bin\"]]]",
              signingParams("deleteObject", {{"Bucket", "b\""}, {"Key", "\xc3\xa4 x.bin"}}));
}

TEST(S3Signing, ARequestGoesToTheSignedUrlAsSignedAndOnlyOverHttps)
{
    const std::string url = "https://store.example:8443/bucket/k%20ey?X-Sig=a%2Fb&expires=9";
    const QNetworkRequest request = signedRequest(url);
    EXPECT_EQ(QString::fromStdString(url), request.url().toString(QUrl::FullyEncoded));
    EXPECT_EQ(QList<QByteArray>{"User-Agent"}, request.rawHeaderList());
    EXPECT_EQ("quvenal melko application", request.rawHeader("User-Agent"));
    EXPECT_TRUE(isSendable(request));
    for (const char* refused : {"http://store.example/b/k?s=1", "file:///etc/passwd", "", "https://", "ftp://h/k",
                                "no url at all"})
        EXPECT_FALSE(isSendable(signedRequest(refused))) << refused;
}

// After the last byte of a body is handed over, the store may stay silent for the stall bound and
// the time its rest in the buffers takes at the slowest rate: all of a small body, at most the
// buffers' worth of a large one.
TEST(S3Signing, AfterTheHandOverTheStoreMayStaySilentWhileTheRestDrainsAtTheSlowestRate)
{
    const service::s3::StallBounds bounds{1000, 1024, 8192};
    const struct {
        qint64 body;
        int boundMs;
    } cases[] = {{0, 1000}, {512, 1500}, {8192, 9000}, {qint64(2) << 30, 9000}, {-1, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.boundMs, handedOverBoundMs(bounds, c.body)) << c.body;
    // A rest that would take longer than an int of milliseconds holds, never wraps.
    EXPECT_EQ(std::numeric_limits<int>::max(),
              handedOverBoundMs(service::s3::StallBounds{30000, 1, qint64(1) << 40}, qint64(1) << 40));
}

// The largest size this system gives a TCP socket's buffer: the third value of the file.
qint64 largestOf(const char* file)
{
    qint64 smallest = 0, usual = 0, largest = 0;
    std::ifstream(file) >> smallest >> usual >> largest;
    return largest;
}

// What may still wait on its way to the uplink covers the send buffer and the SSH client's
// receive buffer at the largest sizes this system gives them, and the SSH client's channel on
// top: an allowance from their usual sizes would give up an upload still draining from them.
TEST(S3Signing, TheRestAnUploadMayLeaveInTheBuffersCoversTheirLargestSizesAndTheSshChannel)
{
    const qint64 send = largestOf("/proc/sys/net/ipv4/tcp_wmem");
    const qint64 receive = largestOf("/proc/sys/net/ipv4/tcp_rmem");
    if (send <= 0 || receive <= 0)
        GTEST_SKIP() << "the system's socket buffer sizes cannot be read";
    EXPECT_GE(largestBufferedUpload(), send + receive + (qint64(4) << 20));
}

TEST(S3Signing, AnAnswerGivesTheUrlOrDataContentErrorNeverBoth)
{
    const struct {
        const char* answer;
        const char* url; // null: the answer fails
    } cases[] = {
        {R"(["https://a/b?s=1"])", "https://a/b?s=1"},
        {R"(["https://a/b",7,{"x":1}])", "https://a/b"},
        {R"("https://a/b")", nullptr},
        {R"({"url":"https://a/b"})", nullptr},
        {R"([["https://a/b"]])", nullptr},
        {"[null]", nullptr},
        {"", nullptr},
        {"[", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string url;
        int urls = 0;
        std::vector<hx::ErrorID> failures;
        signedUrlDecoder([&](const std::string& text) { ++urls, url = text; },
                         [&](hx::ErrorID error) { failures.push_back(error); })(c.answer);
        if (c.url) {
            EXPECT_EQ(1, urls);
            EXPECT_EQ(c.url, url);
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(0, urls);
            EXPECT_EQ(std::vector<hx::ErrorID>{hx::sl_DataContentError}, failures);
        }
    }
}

} // namespace
