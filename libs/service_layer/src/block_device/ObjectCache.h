#pragma once
// Pairs the local proxies of one remote object and bounds the memory their cached content
// takes. One cache per (RPC server, type record); in it the first proxy registered with a hash
// becomes the master, later ones with the same hash its slaves. Every 2000 ms a process-wide
// check on the timer thread frees content of the least recently used masters of every cache
// whose level (the bytes its masters hold) exceeds 10000000.
//
// Lock order: a cache's lock, then gCreator (held briefly, never around a call out), and a
// cache's lock before a proxy's own locks. The level counter is
// reference counted and shared with the masters, so a master may outlive its cache.

#include "LibraryLifetime.h"
#include "block_device/ObjectProxyLCI.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/SaveCounter.h"

#include <map>
#include <string>
#include <utility>

namespace sl {
class RPC_Server;
class TypeInfo;
} // namespace sl

namespace service::block_device {

class ObjectCache : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    static constexpr uint32_t cCheckPeriodMs = 2000;
    static constexpr uint32_t cLevelLimit = 10000000;

    // Makes p the master of its hash or a slave of the existing master; nothing when p is not
    // on a connected RPC server.
    static void registerObj(ObjectProxyLCI* p);
    // Takes p out of the pairing; a master's hash entry goes only when it holds p itself.
    static void unregisterObj(ObjectProxyLCI* p);
    static ObjectCache& getSingleton(const sl::RPC_Server* server, const sl::TypeInfo* type);
    static ObjectCache& getSingleton(ObjectProxyLCI* p);
    static ObjectProxyLCI* getCachedObj(hx::smart_ptr::HoldAlive& alive, const sl::RPC_Server* server,
                                        const sl::TypeInfo* type, const std::string& hash);
    static bool isEmpty(ObjectProxyLCI* p);
    static int dataSize(ObjectProxyLCI* p);

    int getCacheLevel() const { return static_cast<int>(mLevel->value()); }
    // Frees content, least recently used masters first, until the level is at most limit.
    void reshapeCache(uint32_t limit);

    static void onPeriodicCheckCache(void* context, const unsigned long& nowQs);
    static void onShutdown(hx::LAYER_LIFETIME value);
    // Whether the periodic check runs (for the life-cycle checks).
    static bool isCheckRunning();

private:
    using Key = std::pair<const sl::RPC_Server*, const sl::TypeInfo*>;

    ObjectCache();
    static ObjectCache* cacheOf(ObjectProxyLCI* p, SmartPtr<ObjectCache>& alive);
    static void startCheck();
    static void stopCheck();
    // Made after the caches and so destroyed before them: a program that ends without
    // releasing the layer would otherwise destroy them while the timer thread checks them.
    struct CheckStopAtExit {
        ~CheckStopAtExit() { stopCheck(); }
    };

    std::map<std::string, ObjectProxyLCI*> mObjects;
    SmartPtr<hx::threading::SaveCounter> mLevel;

    static hx::threading::Lockable gCreator;
    static std::map<Key, SmartPtr<ObjectCache>> gCaches;
    // The cache each paired proxy joined.
    static std::map<ObjectProxyLCI*, SmartPtr<ObjectCache>> gMembership;
    static unsigned int gCheckCacheTimer;
    static int mManagerInitializations;
    static CheckStopAtExit gCheckStopAtExit;
};

} // namespace service::block_device
