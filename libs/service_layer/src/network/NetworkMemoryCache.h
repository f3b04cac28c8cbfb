#pragma once
// The in-memory HTTP cache of the web access service's network manager, keyed by URL. An entry
// lives 300 s unless the caller asked for another lifetime before the request (lifetimeWish);
// an "Age" a server or proxy sends is never taken as a lifetime. Expired entries are dropped
// when the next response is stored. Owned by that network manager (its child) and used only
// on its thread.

#include "network/NetworkCacheItem.h"

#include <QAbstractNetworkCache>
#include <QNetworkRequest>
#include <QUrl>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

namespace service {

class NetworkMemoryCache : public QAbstractNetworkCache {
public:
    static constexpr int64_t cDefaultLifetimeQs = 300000000;
    // Marks a meta-data record as the caller's own lifetime wish; servers cannot set it.
    static constexpr QNetworkRequest::Attribute cLifetimeWishAttribute =
        static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 0x4d4c);

    explicit NetworkMemoryCache(QObject* parent = nullptr);

    // A record for prepare(): the URL's next stored response may be served for ageQs
    // microseconds after the entry's creation (negative: for ever). It carries the header
    // "Age" with that number.
    static QNetworkCacheMetaData lifetimeWish(const QUrl& url, int64_t ageQs);

    QNetworkCacheMetaData metaData(const QUrl& url) override;
    void updateMetaData(const QNetworkCacheMetaData& metaData) override;
    QIODevice* data(const QUrl& url) override;
    bool remove(const QUrl& url) override;
    qint64 cacheSize() const override;
    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
    void insert(QIODevice* device) override;
    void clear() override;

    bool itemInCacheCanBeUsed(const boost::shared_ptr<NetworkCacheItem>& item) const;
    // Entries kept, usable or not.
    size_t entryCount() const { return mEntries.size(); }

private:
    boost::shared_ptr<NetworkCacheItem> usable(const QUrl& url) const;
    void dropExpired();

    std::map<QUrl, boost::shared_ptr<NetworkCacheItem>> mEntries;
    const int64_t mDefaultLifetime = cDefaultLifetimeQs;
};

} // namespace service
