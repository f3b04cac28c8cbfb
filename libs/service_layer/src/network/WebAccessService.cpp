#include "network/WebAccessService.h"

#include "middleware/common/NetworkErrorMapping.h"
#include "network/NetworkMemoryCache.h"
#include "network/NetworkProxyFactory.h"
#include "network/TrustedAuthorities.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace service {

namespace {

void fail(const WebAccessService::OnFailure& onFailure, hx::ErrorID e)
{
    if (onFailure)
        onFailure(e);
}

bool isWebScheme(const QUrl& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

// A download that began over https stays on it: its plain leg could be read and answered by
// anyone on the way.
bool mayRedirect(const QUrl& from, const QUrl& to)
{
    return isWebScheme(to) && !(from.scheme() == "https" && to.scheme() == "http");
}

// Left to itself, Qt offers gzip and inflates the answer on its own thread, a received block at
// a time and without the announced length, before any cap sees the bytes: a small compressed
// answer could fill the memory or the disk. Asked for identity, Qt inflates nothing, so the caps
// count the bytes that come over the wire.
void askForTheBodyUnencoded(QNetworkRequest& request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

constexpr const char* cHeaderCameTooLate = "melkoHeaderCameTooLate";

} // namespace

// Qt 5 gathers the answer's header without a size limit and shows none of it before it is
// whole, so its bytes escape every cap: a time bound is what bounds them. The timer goes with
// the reply.
QNetworkReply* WebAccessService::withBoundedHeaderWait(QNetworkReply* reply)
{
    auto* headerWait = new QTimer(reply);
    headerWait->setSingleShot(true);
    QObject::connect(headerWait, &QTimer::timeout, reply, [reply] {
        reply->setProperty(cHeaderCameTooLate, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, headerWait, &QTimer::stop, Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::finished, headerWait, &QTimer::stop, Qt::DirectConnection);
    headerWait->start(cMaxHeaderWaitMs);
    return reply;
}

bool WebAccessService::headerCameTooLate(const QNetworkReply* reply)
{
    return reply->property(cHeaderCameTooLate).toBool();
}

std::string WebAccessService::ByteArray::toStdString() const
{
    const auto end = std::find(begin(), this->end(), '\0');
    return QString::fromUtf8(data(), static_cast<int>(end - begin())).toStdString();
}

WebAccessService::ByteArrayPtr WebAccessService::ByteArrayPtr::createFromStdString(const std::string& text)
{
    return ByteArrayPtr(new ByteArray(text.begin(), text.end()));
}

WebAccessService::WebAccessService() : mManager(std::make_unique<QNetworkAccessManager>())
{
    trustAuthoritiesFromEnvironment();
    // The manager owns the cache; this service only observes it.
    mCache = new NetworkMemoryCache;
    mManager->setCache(mCache);
    QObject::connect(mManager.get(), &QNetworkAccessManager::authenticationRequired, mManager.get(),
                     [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                         onAuthenticationRequired(reply, authenticator);
                     },
                     Qt::DirectConnection);
}

WebAccessService::~WebAccessService()
{
    mAuthenticationHandler.clear();
    mManager.reset();
}

void WebAccessService::onCreationDone()
{
    mManager->setProxyFactory(new NetworkProxyFactory(repository()));
    Service::onCreationDone();
}

void WebAccessService::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (mAuthenticationHandler)
        mAuthenticationHandler(reply, authenticator);
}

QNetworkReply* WebAccessService::get(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    askForTheBodyUnencoded(request);
    return withBoundedHeaderWait(mManager->get(request));
}

QNetworkReply* WebAccessService::get(QNetworkRequest& request, unsigned long ageMicroseconds)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    setAgeToRequestInCache(ageMicroseconds, request);
    askForTheBodyUnencoded(request);
    return withBoundedHeaderWait(mManager->get(request));
}

QNetworkReply* WebAccessService::getFresh(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    askForTheBodyUnencoded(request);
    return withBoundedHeaderWait(mManager->get(request));
}

void WebAccessService::setAgeToRequestInCache(unsigned long ageMicroseconds, QNetworkRequest& request)
{
    if (ageMicroseconds == 0)
        return;
    mCache->prepare(NetworkMemoryCache::lifetimeWish(request.url(), static_cast<int64_t>(ageMicroseconds)));
}

void WebAccessService::download(const QUrl& url, unsigned long ageSeconds, const OnSuccess& onSuccess,
                                const OnFailure& onFailure)
{
    downloadAtMost(url, ageSeconds, cMaxDownloadBytes, onSuccess, onFailure);
}

void WebAccessService::downloadAtMost(const QUrl& url, unsigned long ageSeconds, qint64 maxBytes,
                                      const OnSuccess& onSuccess, const OnFailure& onFailure)
{
    download(url, Download{ageSeconds, std::min(maxBytes, cMaxDownloadBytes), onSuccess, onFailure},
             cMaxRedirections);
}

void WebAccessService::download(const QUrl& url, const Download& download, int redirectionsLeft)
{
    if (!url.isValid()) {
        fail(download.onFailure, hx::hx_WrongFormat);
        return;
    }
    QNetworkRequest request(url);
    QNetworkReply* reply =
        download.ageSeconds == 0 ? getFresh(request) : get(request, download.ageSeconds * 1000000ul);
    // The reply keeps what has arrived until it is read at the end; a body beyond the cap is
    // cut off as soon as it shows, by its announced length or by the bytes received. (Qt's
    // progress signal comes at most every 300 ms, so a body that stalls would slip through.)
    auto oversized = std::make_shared<bool>(false);
    const auto check = [reply, oversized, maxBytes = download.maxBytes] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (*oversized || (announced <= maxBytes && reply->bytesAvailable() <= maxBytes))
            return;
        *oversized = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check, Qt::DirectConnection);
    QObject::connect(reply, &QIODevice::readyRead, reply, check, Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, download, redirectionsLeft, oversized] {
                         onDownloadFinished(reply, download, redirectionsLeft, *oversized);
                     },
                     Qt::DirectConnection);
}

void WebAccessService::onDownloadFinished(QNetworkReply* reply, const Download& download, int redirectionsLeft,
                                          bool oversized)
{
    const hx::ErrorID error =
        oversized || headerCameTooLate(reply) ? hx::sl_DataContentError : getMelkoErrorId(reply->error());
    reply->deleteLater();
    if (error != hx::NoError) {
        fail(download.onFailure, error);
        return;
    }
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        const QUrl resolved = reply->url().resolved(target);
        if (!mayRedirect(reply->url(), resolved))
            fail(download.onFailure, getMelkoErrorId(QNetworkReply::ProtocolUnknownError));
        else if (redirectionsLeft <= 0)
            fail(download.onFailure, getMelkoErrorId(QNetworkReply::TooManyRedirectsError));
        else
            this->download(resolved, download, redirectionsLeft - 1);
        return;
    }
    const qint64 available = reply->bytesAvailable();
    ByteArrayPtr body(new ByteArray(static_cast<size_t>(std::max<qint64>(available, 0))));
    if (available > 0)
        body->resize(static_cast<size_t>(std::max<qint64>(reply->read(body->data(), available), 0)));
    if (download.onSuccess)
        download.onSuccess(body);
}

void WebAccessService::abortReply(QNetworkReply* reply)
{
    reply->close();
    mCache->remove(reply->url());
}

QNetworkReply* WebAccessService::post(const QNetworkRequest& request, QIODevice* data)
{
    return mManager->post(request, data);
}

QNetworkReply* WebAccessService::post(const QNetworkRequest& request, const QByteArray& data)
{
    return mManager->post(request, data);
}

QNetworkReply* WebAccessService::post(const QNetworkRequest& request, QHttpMultiPart* multiPart)
{
    return mManager->post(request, multiPart);
}

QNetworkReply* WebAccessService::put(const QNetworkRequest& request, QIODevice* data)
{
    return mManager->put(request, data);
}

QNetworkReply* WebAccessService::put(const QNetworkRequest& request, const QByteArray& data)
{
    return mManager->put(request, data);
}

QNetworkReply* WebAccessService::put(const QNetworkRequest& request, QHttpMultiPart* multiPart)
{
    return mManager->put(request, multiPart);
}

QNetworkReply* WebAccessService::deleteResource(const QNetworkRequest& request)
{
    return mManager->deleteResource(request);
}

QNetworkReply* WebAccessService::sendCustomRequest(const QNetworkRequest& request, const QByteArray& verb,
                                                   QIODevice* data)
{
    return mManager->sendCustomRequest(request, verb, data);
}

} // namespace service
