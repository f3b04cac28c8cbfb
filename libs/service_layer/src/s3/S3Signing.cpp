#include "s3/S3Signing.h"

#include "middleware/common/JsonParams.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "presentation/RefuseUndecodable.h"

#include <QUrl>

#include <algorithm>
#include <fstream>
#include <limits>

namespace service::s3 {

namespace {

const char* const cUserAgent = "quvenal melko application";
// The largest socket buffers of a usual Linux system, for a system whose own cannot be read.
const qint64 cUsualLargestSendBuffer = qint64(4) << 20;
const qint64 cUsualLargestReceiveBuffer = qint64(6) << 20;
// OpenSSH reads ahead of a forwarded channel up to the window its peer gave, and keeps that much
// again under way: 2 MiB each.
const qint64 cSshChannelBuffers = qint64(4) << 20;

// The third of the smallest, usual and largest size that the file gives a TCP socket's buffer.
qint64 largestSocketBuffer(const char* file, qint64 fallback)
{
    qint64 smallest = 0, usual = 0, largest = 0;
    std::ifstream(file) >> smallest >> usual >> largest;
    return largest > 0 ? largest : fallback;
}

} // namespace

std::string signingParams(const std::string& operation, const std::map<std::string, std::string>& pairs)
{
    return middleware::jsonParams(operation, pairs);
}

boost::function<void(const std::string&)> signedUrlDecoder(const SignedUrlTarget& next, const Failed& failed)
{
    return sl::OnRpcSuccess(sl::refuseUndecodable(next, failed));
}

qint64 largestBufferedUpload()
{
    return largestSocketBuffer("/proc/sys/net/ipv4/tcp_wmem", cUsualLargestSendBuffer) +
           largestSocketBuffer("/proc/sys/net/ipv4/tcp_rmem", cUsualLargestReceiveBuffer) + cSshChannelBuffers;
}

int handedOverBoundMs(const StallBounds& bounds, qint64 bodySize)
{
    const qint64 unsent = std::min(std::max<qint64>(bodySize, 0), bounds.largestUnsentBytes);
    const qint64 drainMs = unsent * 1000 / std::max<qint64>(bounds.slowestDrainBytesPerSecond, 1);
    return static_cast<int>(std::min<qint64>(bounds.stallMs + drainMs, std::numeric_limits<int>::max()));
}

QNetworkRequest signedRequest(const std::string& url)
{
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    request.setRawHeader("User-Agent", cUserAgent);
    return request;
}

hx::ErrorID replyFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::OperationCanceledError ? hx::sl_TimeOut : getMelkoErrorId(error);
}

bool isSendable(const QNetworkRequest& request)
{
    const QUrl& url = request.url();
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

} // namespace service::s3
