#pragma once
// Publishes one distributed object that this process owns as an entry of the server's
// key-value store and keeps the entry current: the whole entry (with the logoff action that
// marks the owner offline) whenever the server connection changes, "$value" alone whenever the
// object's JSON form changes, and either again a moment after the store timed it out (the logoff
// action alone when the store took the entry beside it). Created, cached and shut down by the
// distributed-object repository on its owner thread; every handler runs there. Answers of the
// store that arrive after the observer is gone find it gone and do nothing.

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
    // The calls of a write: the logoff action, the whole entry, "$value" alone.
    enum class Call { Action, Entry, Value };
    // Forgets what was written of the entry, so the next change writes "$value" again; after a
    // time-out the call goes out again by itself after a pause, an entry with its logoff action.
    void addToStoreFailed(hx::ErrorID error, Call call);
    // Removes the entry (its answer ignored) and stops publishing for good.
    void removeFromStore();
    void shutdown();

    const SmartPtr<dm::DistributedDO_Base>& object() const { return mObject; }
    bool removed() const { return mRemoved; }

private:
    bool canWrite() const;
    // The answer to a call of the push, which the store took.
    ::service::KeyValueService::Done whileAlive(const StoreWriteRetry::Push& push);
    ::service::KeyValueService::FailureCallback failureWhileAlive(Call call);
    // The logoff action that marks the entry offline when this client logs off.
    void configureLogoffBehaviour(const StoreWriteRetry::Push& push);
    // "$value" as the call of the push.
    void writeValue(const FieldMap& value, const StoreWriteRetry::Push& push);
    void retryWrite();
    void clearEntryPresent();

    SmartPtr<dm::DistributedDO_Base> mObject;
    SmartPtr<::service::KeyValueService> mKeyValueService;
    FieldMap mServerState;
    bool mRemoved = false;
    StoreWriteRetry mRetry{"distributed entry write retry"};
    // A timed-out call was the whole entry, or its logoff action: the retry writes that again.
    bool mRetryEntry = false;
    bool mRetryAction = false;
    hx::AliveCheck mAlive;
};

} // namespace application::service
