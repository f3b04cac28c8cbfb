#include "network/NetworkMemoryCache.h"

#include "time/Clock.h"

#include <QDateTime>

namespace service {

namespace {

constexpr qint64 kSizePerEntry = 16;
const QByteArray kAge = "Age";

// The lifetime the caller wished for in the record, when the record is such a wish.
bool wishedLifetime(const QNetworkCacheMetaData& metaData, int64_t* lifetime)
{
    if (!metaData.attributes().contains(NetworkMemoryCache::cLifetimeWishAttribute))
        return false;
    *lifetime = 0;
    for (const QNetworkCacheMetaData::RawHeader& header : metaData.rawHeaders())
        if (header.first == kAge) {
            bool number = false;
            const qlonglong value = header.second.toLongLong(&number, 10);
            *lifetime = number ? value : 0;
            break;
        }
    return true;
}

} // namespace

NetworkMemoryCache::NetworkMemoryCache(QObject* parent) : QAbstractNetworkCache(parent) {}

QNetworkCacheMetaData NetworkMemoryCache::lifetimeWish(const QUrl& url, int64_t ageQs)
{
    QNetworkCacheMetaData wish;
    wish.setUrl(url);
    wish.setRawHeaders({{kAge, QByteArray::number(static_cast<qlonglong>(ageQs))}});
    wish.setAttributes({{cLifetimeWishAttribute, true}});
    return wish;
}

bool NetworkMemoryCache::itemInCacheCanBeUsed(const boost::shared_ptr<NetworkCacheItem>& item) const
{
    return item->mLifetime < 0 || hx::time::time_qs() < item->mCreated + static_cast<uint64_t>(item->mLifetime);
}

// A usable entry that holds a response; a wish alone is no answer to serve.
boost::shared_ptr<NetworkCacheItem> NetworkMemoryCache::usable(const QUrl& url) const
{
    const auto found = mEntries.find(url);
    if (found == mEntries.end() || !itemInCacheCanBeUsed(found->second) || !found->second->mMetaData.isValid())
        return {};
    return found->second;
}

QNetworkCacheMetaData NetworkMemoryCache::metaData(const QUrl& url)
{
    const auto item = usable(url);
    if (!item)
        return QNetworkCacheMetaData();
    // The network manager serves only what it finds fresh: the entry's own lifetime decides.
    QNetworkCacheMetaData answer = item->mMetaData;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (item->mLifetime < 0)
        answer.setExpirationDate(now.addYears(100));
    else
        answer.setExpirationDate(now.addMSecs(static_cast<qint64>(
            (item->mCreated + static_cast<uint64_t>(item->mLifetime) - hx::time::time_qs()) / 1000)));
    return answer;
}

void NetworkMemoryCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
    const auto found = mEntries.find(metaData.url());
    if (found != mEntries.end())
        found->second->mMetaData = metaData;
}

QIODevice* NetworkMemoryCache::data(const QUrl& url)
{
    const auto item = usable(url);
    if (!item)
        return nullptr;
    auto* copy = new QBuffer;
    copy->setData(item->mBody.data());
    copy->open(QIODevice::ReadOnly);
    return copy;
}

bool NetworkMemoryCache::remove(const QUrl& url)
{
    return mEntries.erase(url) > 0;
}

qint64 NetworkMemoryCache::cacheSize() const
{
    return static_cast<qint64>(mEntries.size()) * kSizePerEntry;
}

void NetworkMemoryCache::dropExpired()
{
    for (auto entry = mEntries.begin(); entry != mEntries.end();)
        entry = itemInCacheCanBeUsed(entry->second) ? std::next(entry) : mEntries.erase(entry);
}

QIODevice* NetworkMemoryCache::prepare(const QNetworkCacheMetaData& metaData)
{
    if (!metaData.isValid() || !metaData.url().isValid())
        return nullptr;
    dropExpired();
    boost::shared_ptr<NetworkCacheItem>& item = mEntries[metaData.url()];
    if (!item) {
        item = boost::shared_ptr<NetworkCacheItem>(new NetworkCacheItem);
        item->mLifetime = mDefaultLifetime;
    }
    int64_t wished = 0;
    if (wishedLifetime(metaData, &wished)) {
        // Takes effect with the next response stored for the URL; a stored response stays.
        item->mHasWish = true;
        item->mWishedLifetime = wished;
        return nullptr;
    }
    if (item->mHasWish)
        item->mLifetime = item->mWishedLifetime;
    item->mHasWish = false;
    item->mMetaData = metaData;
    // The body becomes exactly what is written after this call.
    item->mBody.close();
    item->mBody.setData(QByteArray());
    item->mBody.open(QIODevice::ReadWrite);
    return &item->mBody;
}

void NetworkMemoryCache::insert(QIODevice*) {}

void NetworkMemoryCache::clear()
{
    mEntries.clear();
}

} // namespace service
