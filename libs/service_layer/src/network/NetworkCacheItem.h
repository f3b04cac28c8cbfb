#pragma once
// One entry of the memory cache: the response's meta data, its body and how long after its
// creation it may be served. Owned by NetworkMemoryCache, on the web access thread.

#include <QBuffer>
#include <QNetworkCacheMetaData>

#include <cstdint>

namespace service {

class NetworkCacheItem {
public:
    NetworkCacheItem();
    ~NetworkCacheItem();
    NetworkCacheItem(const NetworkCacheItem&) = delete;
    NetworkCacheItem& operator=(const NetworkCacheItem&) = delete;

    QNetworkCacheMetaData mMetaData;
    QBuffer mBody;
    uint64_t mCreated; // process clock, microseconds; set once
    int64_t mLifetime = 0; // microseconds after mCreated; negative: for ever
    bool mHasWish = false; // the caller asked for mWishedLifetime before the next response
    int64_t mWishedLifetime = 0;
};

} // namespace service
