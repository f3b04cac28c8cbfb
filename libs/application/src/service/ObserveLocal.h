#pragma once
// Publishes one distributed object that this process owns as an entry of the server's
// key-value store and keeps the entry current: the whole entry (with the logoff action that
// marks the owner offline) whenever the server connection changes, "$value" alone whenever the
// object's JSON form changes, and either again a moment after the store timed it out. Created,
// cached and shut down by the distributed-object repository on its owner thread; every handler
// runs there. Answers of the store that arrive after the observer is gone find it gone and do
// nothing.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DistributedDO_Base.h"
#include "middleware/common/KeyValueService.h"
#include "policies/CallPolicy.h"
#include "service/StoreWriteRetry.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::service {

class ObserveLocal : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using FieldMap = ::service::KeyValueService::FieldMap;

    explicit ObserveLocal(const SmartPtr<dm::DistributedDO_Base>& object);
    ~ObserveLocal() override;

    // Connects to the service's and the object's changes and writes the entry at once.
    void addToStore(const SmartPtr<::service::KeyValueService>& keyValueService);
    // The logoff action and the whole entry, while the service works and the entry was not
    // withdrawn.
    void tryAddToStore();
    // "$value" when its JSON text differs from what this observer last wrote.
    void tryUpdateAtStore();
    bool willChangeServerState(const FieldMap& values) const;
    void updateServerStateCopy(const FieldMap& values);
    // The entry key: the current home, "/" and the object's identity.
    std::string objHome() const;
    // Forgets what was written, so the next change writes "$value" again; after a time-out the
    // write (`whole`: the entry with its logoff action) goes out again by itself after a pause.
    void addToStoreFailed(hx::ErrorID error, bool whole);
    // Removes the entry (its answer ignored) and stops publishing for good.
    void removeFromStore();
    void shutdown();

    const SmartPtr<dm::DistributedDO_Base>& object() const { return mObject; }
    bool removed() const { return mRemoved; }

private:
    bool canWrite() const;
    // The answer to a call of the push, which the store took.
    ::service::KeyValueService::Done whileAlive(const StoreWriteRetry::Push& push);
    ::service::KeyValueService::FailureCallback failureWhileAlive(bool whole);
    void retryWrite();
    void clearEntryPresent();

    SmartPtr<dm::DistributedDO_Base> mObject;
    SmartPtr<::service::KeyValueService> mKeyValueService;
    FieldMap mServerState;
    bool mRemoved = false;
    StoreWriteRetry mRetry{"distributed entry write retry"};
    // The timed-out write was the whole entry: the retry writes it whole.
    bool mRetryWhole = false;
    hx::AliveCheck mAlive;
};

} // namespace application::service
