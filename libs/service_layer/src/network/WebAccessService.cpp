#include "network/WebAccessService.h"

#include "middleware/common/NetworkErrorMapping.h"
#include "network/NetworkMemoryCache.h"
#include "network/NetworkProxyFactory.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QString>

#include <algorithm>
#include <cstring>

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

} // namespace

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
    return mManager->get(request);
}

QNetworkReply* WebAccessService::get(QNetworkRequest& request, unsigned long ageMicroseconds)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    setAgeToRequestInCache(ageMicroseconds, request);
    return mManager->get(request);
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
    download(url, ageSeconds, onSuccess, onFailure, cMaxRedirections);
}

void WebAccessService::download(const QUrl& url, unsigned long ageSeconds, const OnSuccess& onSuccess,
                                const OnFailure& onFailure, int redirectionsLeft)
{
    if (!url.isValid()) {
        fail(onFailure, hx::hx_WrongFormat);
        return;
    }
    QNetworkRequest request(url);
    QNetworkReply* reply = nullptr;
    if (ageSeconds == 0) {
        // Never from the cache and never into it.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        reply = mManager->get(request);
    } else {
        reply = get(request, ageSeconds * 1000000ul);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, ageSeconds, onSuccess, onFailure, redirectionsLeft] {
                         onDownloadFinished(reply, ageSeconds, onSuccess, onFailure, redirectionsLeft);
                     },
                     Qt::DirectConnection);
}

void WebAccessService::onDownloadFinished(QNetworkReply* reply, unsigned long ageSeconds, const OnSuccess& onSuccess,
                                          const OnFailure& onFailure, int redirectionsLeft)
{
    const hx::ErrorID error = getMelkoErrorId(reply->error());
    reply->deleteLater();
    if (error != hx::NoError) {
        fail(onFailure, error);
        return;
    }
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        const QUrl resolved = reply->url().resolved(target);
        if (!isWebScheme(resolved))
            fail(onFailure, getMelkoErrorId(QNetworkReply::ProtocolUnknownError));
        else if (redirectionsLeft <= 0)
            fail(onFailure, getMelkoErrorId(QNetworkReply::TooManyRedirectsError));
        else
            download(resolved, ageSeconds, onSuccess, onFailure, redirectionsLeft - 1);
        return;
    }
    const qint64 available = reply->bytesAvailable();
    ByteArrayPtr body(new ByteArray(static_cast<size_t>(std::max<qint64>(available, 0))));
    if (available > 0)
        body->resize(static_cast<size_t>(std::max<qint64>(reply->read(body->data(), available), 0)));
    if (onSuccess)
        onSuccess(body);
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
