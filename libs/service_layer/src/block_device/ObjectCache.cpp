#include "block_device/ObjectCache.h"

#include "FuncAndLine.h"
#include "SerializationLifetime.h"
#include "manager.h"
#include "presentation/IExternizable.h"
#include "rpc/RPC_Server.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace service::block_device {

using Guard = hx::threading::LockableGuard;
using hx::time::LayerTimer;

hx::threading::Lockable ObjectCache::gCreator;
std::map<ObjectCache::Key, SmartPtr<ObjectCache>> ObjectCache::gCaches;
std::map<ObjectProxyLCI*, SmartPtr<ObjectCache>> ObjectCache::gMembership;
unsigned int ObjectCache::gCheckCacheTimer = LayerTimer::INVALID_HANDLE;
int ObjectCache::mManagerInitializations = 0;
ObjectCache::CheckStopAtExit ObjectCache::gCheckStopAtExit;

ObjectCache::ObjectCache() : mLevel(new hx::threading::SaveCounter) {}

void ObjectCache::startCheck()
{
    LayerTimer* timer = LayerTimer::instance();
    const unsigned ticks = std::max(1u, cCheckPeriodMs * 1000 / std::max(1u, timer->tickQs()));
    gCheckCacheTimer = timer->SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0, &ObjectCache::onPeriodicCheckCache, nullptr, static_cast<int>(ticks), nullptr,
        MakeMSVCLikeFuncAndLine("static service::block_device::ObjectCache &service::block_device::ObjectCache::"
                                    "getSingleton(const sl::RPC_Server *, const sl::TypeInfo *)",
                                    230));
}

ObjectCache& ObjectCache::getSingleton(const sl::RPC_Server* server, const sl::TypeInfo* type)
{
    Guard hold(&gCreator);
    if (gCaches.empty()) {
        if (mManagerInitializations == 0)
            sl::getSerializationLifetimeEvent().connect(&ObjectCache::onShutdown);
        mManagerInitializations = hx::ISingletonBase::GetManagerInitCount();
        startCheck();
    }
    SmartPtr<ObjectCache>& cache = gCaches[Key(server, type)];
    if (!cache)
        cache = SmartPtr<ObjectCache>(new ObjectCache);
    return *cache;
}

ObjectCache& ObjectCache::getSingleton(ObjectProxyLCI* p)
{
    sl::IExternizable* object = p->getIExternizable();
    const SmartPtr<sl::RPC_Server> server = object->getRpcServer();
    return getSingleton(server.get(), object->getTypeInfo());
}

ObjectCache* ObjectCache::cacheOf(ObjectProxyLCI* p, SmartPtr<ObjectCache>& alive)
{
    // The cache p joined, even when p has lost its server since.
    Guard hold(&gCreator);
    const auto entry = gMembership.find(p);
    if (entry == gMembership.end())
        return nullptr;
    alive = entry->second;
    return alive.get();
}

void ObjectCache::registerObj(ObjectProxyLCI* p)
{
    sl::IExternizable* object = p->getIExternizable();
    const SmartPtr<sl::RPC_Server> server = object ? object->getRpcServer() : SmartPtr<sl::RPC_Server>();
    if (!server || !server->isConnected())
        return;
    SmartPtr<ObjectCache> alive(&getSingleton(p));
    ObjectCache* cache = alive.get();
    {
        Guard hold(&gCreator);
        gMembership[p] = alive;
    }
    Guard hold(cache);
    const auto entry = cache->mObjects.find(p->getHash());
    if (entry != cache->mObjects.end() && entry->second != p) {
        ObjectProxyLCI* master = entry->second;
        if (!master->getIExternizable()->isShutDown()) {
            master->addSlave(p);
            p->setMaster(master);
            p->syncWith(master);
            return;
        }
        unregisterObj(master);
    }
    p->declareAsMaster();
    p->setSizeCounter(cache->mLevel);
    cache->mObjects[p->getHash()] = p;
}

void ObjectCache::unregisterObj(ObjectProxyLCI* p)
{
    if (!p->isMaster() && !p->isSlave())
        return;
    SmartPtr<ObjectCache> alive;
    ObjectCache* cache = cacheOf(p, alive);
    Guard hold(cache);
    if (cache) {
        Guard creator(&gCreator);
        gMembership.erase(p);
    }
    if (p->isMaster()) {
        p->undeclareAsMaster();
        p->resetSizeCounter();
        if (cache) {
            const auto entry = cache->mObjects.find(p->getHash());
            if (entry != cache->mObjects.end() && entry->second == p)
                cache->mObjects.erase(entry);
        }
    } else if (ObjectProxyLCI* master = p->getMaster()) {
        master->removeSlave(p);
        p->removeMaster();
    }
}

ObjectProxyLCI* ObjectCache::getCachedObj(hx::smart_ptr::HoldAlive& alive, const sl::RPC_Server* server,
                                          const sl::TypeInfo* type, const std::string& hash)
{
    ObjectCache& cache = getSingleton(server, type);
    Guard hold(&cache);
    const auto entry = cache.mObjects.find(hash);
    if (entry == cache.mObjects.end())
        return nullptr;
    alive.set(entry->second->getIExternizable());
    return entry->second;
}

bool ObjectCache::isEmpty(ObjectProxyLCI* p)
{
    ObjectCache& cache = getSingleton(p);
    Guard hold(&cache);
    return cache.mObjects.empty();
}

int ObjectCache::dataSize(ObjectProxyLCI* p)
{
    ObjectCache& cache = getSingleton(p);
    Guard hold(&cache);
    return cache.getCacheLevel();
}

void ObjectCache::reshapeCache(uint32_t limit)
{
    if (mLevel->value() <= static_cast<int64_t>(limit))
        return;
    Guard hold(this);
    std::vector<std::tuple<int64_t, std::string, ObjectProxyLCI*>> byAge;
    for (const auto& [hash, master] : mObjects)
        byAge.emplace_back(master->getLastAccessMs(), hash, master);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto& entry : byAge) {
        const int64_t excess = mLevel->value() - static_cast<int64_t>(limit);
        if (excess <= 0)
            break;
        ObjectProxyLCI* master = std::get<2>(entry);
        hx::smart_ptr::HoldAlive pin(master->getIExternizable());
        master->freeContent(static_cast<uint32_t>(std::min<int64_t>(excess, UINT32_MAX)));
    }
}

void ObjectCache::onPeriodicCheckCache(void*, const unsigned long&)
{
    std::map<Key, SmartPtr<ObjectCache>> caches;
    {
        Guard hold(&gCreator);
        caches = gCaches;
    }
    for (auto& [key, cache] : caches)
        cache->reshapeCache(cLevelLimit);
}

// Once this returns, no check runs any more (the timer waits for one that is under way).
void ObjectCache::stopCheck()
{
    if (LayerTimer* timer = LayerTimer::GetSingletonPtr())
        timer->KillTimer(gCheckCacheTimer);
}

void ObjectCache::onShutdown(hx::LAYER_LIFETIME value)
{
    if (value != hx::LAYER_RELEASING)
        return;
    stopCheck();
    std::map<Key, SmartPtr<ObjectCache>> released;
    Guard hold(&gCreator);
    released.swap(gCaches);
}

bool ObjectCache::isCheckRunning()
{
    Guard hold(&gCreator);
    return gCheckCacheTimer != LayerTimer::INVALID_HANDLE;
}

} // namespace service::block_device
