#include "s3/S3Signing.h"

#include "middleware/common/JsonParams.h"
#include "middleware/common/NetworkErrorMapping.h"
#include "presentation/RefuseUndecodable.h"

#include <QUrl>

namespace service::s3 {

namespace {

const char* const cUserAgent = "quvenal melko application";

} // namespace

std::string signingParams(const std::string& operation, const std::map<std::string, std::string>& pairs)
{
    return middleware::jsonParams(operation, pairs);
}

boost::function<void(const std::string&)> signedUrlDecoder(const SignedUrlTarget& next, const Failed& failed)
{
    return sl::OnRpcSuccess(sl::refuseUndecodable(next, failed));
}

QNetworkRequest signedRequest(const std::string& url)
{
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    request.setRawHeader("User-Agent", cUserAgent);
    request.setTransferTimeout(cStallTimeOutMs);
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
