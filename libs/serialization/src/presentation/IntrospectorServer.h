#pragma once
// The introspection service of one RPC server: at once the server's object repository and
// the home of "IntrospectorRMI". While at least one client holds a root subscription to it,
// it keeps a mirror of the repository's objects (records of the objects without owner, with
// the objects they own nested inside) and announces every later registration, removal and
// rename to the subscribers; it runs a periodic refresh timer at its update period.
// Subscriptions and period requests are taken from local channels only: the mirror lists
// every object of the node.
//
// Threads: the RPC server and the subscription machinery call it from their threads, the
// refresh runs on the process timer thread; the service's write lock (shared by both bases)
// guards the mirror. Lifetime: owned by its RPC server.

#include "presentation/IntrospectorRMI.h"
#include "presentation/ObjectRepository.h"

#include <cstdint>
#include <string>

namespace sl::presentation {

class IntrospectorServer : public IntrospectorRMI, public ObjectRepository {
public:
    IntrospectorServer();
    ~IntrospectorServer() override;

    // The repository operations the RPC server calls, with the mirror kept current.
    bool assignObject(IExternizable* object);
    IExternizable* removeObject(hx::smart_ptr::HoldAlive& pin, const std::string& path);
    bool renameObject(const std::string& oldPath, const std::string& newPath, const IExternizable* object);
    // The record under which the object's record belongs: its owner's, else the mirror root.
    SerializableObjectInfo* GetOwnerDescr(const IExternizable* object) const;
    // Same size, and position by position equal objects; the introspection services and
    // what they own are passed over.
    bool equals(const ObjectRepository& other) const override;
    using IExternizable::equals;

    void SetUpdatePeriodRequest(uint32_t period) override;
    void OnSetUpdatePeriodEvent(uint32_t period) override;
    using IExternizable::onClientsChangingSubscribtion;
    void onClientsChangingSubscribtion(bool hasClientRoot) override;
    bool acceptsSubscriber(int channel) const override;

    static void PeriodicRefreshProperties(void* service, const unsigned long& nowQs);
    // The timer interval of a period (units of 100 ms), in ticks of the given length.
    static unsigned int intervalTicks(uint32_t period, uint32_t tickUs);

    bool isActive() const { return mActive; }
    bool hasTimer() const;

private:
    // Whether the calling remote request comes from a local channel; logs a refusal otherwise.
    bool fromLocalChannel(const char* what) const;
    void buildMirror();
    void startTimer();
    void killTimer();

    unsigned int mTimerId;
    bool mActive = false;
};

} // namespace sl::presentation
