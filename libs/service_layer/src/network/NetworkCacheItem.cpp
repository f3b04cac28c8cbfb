#include "network/NetworkCacheItem.h"

#include "time/Clock.h"

namespace service {

NetworkCacheItem::NetworkCacheItem() : mCreated(hx::time::time_qs()) {}

NetworkCacheItem::~NetworkCacheItem()
{
    mMetaData = QNetworkCacheMetaData();
    mBody.close();
    mCreated = 0;
    mLifetime = 0;
}

} // namespace service
