#include "service/ObserveLocal.h"

#include "service/DistributedEntry.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <sstream>

namespace application::service {

ObserveLocal::ObserveLocal(const SmartPtr<dm::DistributedDO_Base>& object) : mObject(object) {}

ObserveLocal::~ObserveLocal()
{
    disconnect_all();
}

void ObserveLocal::addToStore(const SmartPtr<::service::KeyValueService>& keyValueService)
{
    mKeyValueService = keyValueService;
    const SmartPtr<hx::threading::ThreadInfo> owner = hx::threading::currentThreadInfo();
    if (mKeyValueService)
        mKeyValueService->getChangeEvent().connect(this, &ObserveLocal::tryAddToStore, owner);
    if (mObject)
        mObject->getChangeEvent().connect(this, &ObserveLocal::tryUpdateAtStore, owner);
    tryAddToStore();
    tryUpdateAtStore();
}

bool ObserveLocal::canWrite() const
{
    return mObject && mKeyValueService && mKeyValueService->isWorking() && !mRemoved;
}

void ObserveLocal::tryAddToStore()
{
    if (!canWrite())
        return;
    const StoreWriteRetry::Push push = StoreWriteRetry::push(2);
    configureLogoffBehaviour(push);
    std::ostringstream online;
    online << dm::HOME_ONLINE;
    const FieldMap entry{{cValue, mObject->asJsonString()},
                         {cType, mObject->getType()},
                         {cVersion, mObject->getVersion()},
                         {cState, online.str()}};
    mServerState.clear();
    updateServerStateCopy(entry);
    mKeyValueService->combine_and_expire(objHome(), entry, cEntryExpirySeconds, whileAlive(push),
                                         failureWhileAlive(Call::Entry));
}

void ObserveLocal::configureLogoffBehaviour(const StoreWriteRetry::Push& push)
{
    std::ostringstream offline;
    offline << dm::HOME_OFFLINE;
    mKeyValueService->combine_and_rm_after_logoff(objHome(), std::string(), FieldMap{{cState, offline.str()}}, {},
                                                  whileAlive(push), failureWhileAlive(Call::Action));
}

void ObserveLocal::tryUpdateAtStore()
{
    if (!canWrite())
        return;
    const FieldMap value{{cValue, mObject->asJsonString()}};
    if (willChangeServerState(value))
        writeValue(value, StoreWriteRetry::push(1));
}

void ObserveLocal::writeValue(const FieldMap& value, const StoreWriteRetry::Push& push)
{
    updateServerStateCopy(value);
    mKeyValueService->combine(objHome(), value, whileAlive(push), failureWhileAlive(Call::Value));
}

bool ObserveLocal::willChangeServerState(const FieldMap& values) const
{
    for (const auto& [key, value] : values) {
        const auto known = mServerState.find(key);
        if (known == mServerState.end() || known->second != value)
            return true;
    }
    return false;
}

void ObserveLocal::updateServerStateCopy(const FieldMap& values)
{
    for (const auto& [key, value] : values)
        mServerState[key] = value;
}

std::string ObserveLocal::objHome() const
{
    const std::string home = mKeyValueService ? mKeyValueService->home() : std::string();
    return ::service::middleware::Addr(home, mObject ? mObject->getIdentity() : std::string()).addr();
}

void ObserveLocal::addToStoreFailed(hx::ErrorID error, Call call)
{
    // The logoff action writes none of the entry's fields.
    if (call != Call::Action)
        mServerState.clear();
    // A store that timed out may take the write a moment later; without a retry the entry
    // stayed missing or stale until the next change or connection, which may never come.
    // Other refusals stay as they are: writing again changes nothing.
    if (error != hx::sl_TimeOut)
        return;
    mRetryEntry = mRetryEntry || call == Call::Entry;
    mRetryAction = mRetryAction || call == Call::Action;
    mRetry.arm(threadAffineCall(this, &ObserveLocal::retryWrite));
}

void ObserveLocal::retryWrite()
{
    mRetry.fired();
    const bool entry = mRetryEntry;
    const bool action = mRetryAction;
    mRetryEntry = mRetryAction = false;
    if (entry) {
        tryAddToStore();
        return;
    }
    if (!canWrite())
        return;
    // The store took the entry: writing it again would send it to every follower once more. The
    // logoff action and a changed value are one push, so that the pause starts anew only once
    // the store took both.
    const FieldMap value{{cValue, mObject->asJsonString()}};
    const bool valueChanged = willChangeServerState(value);
    const StoreWriteRetry::Push push = StoreWriteRetry::push(int(action) + int(valueChanged));
    if (action)
        configureLogoffBehaviour(push);
    if (valueChanged)
        writeValue(value, push);
}

void ObserveLocal::removeFromStore()
{
    if (mKeyValueService && mObject)
        mKeyValueService->remove({mObject->getAddr()}, {}, {});
    if (mKeyValueService)
        mKeyValueService->getChangeEvent().disconnect(this);
    if (mObject)
        mObject->getChangeEvent().disconnect(this);
    mRemoved = true;
    clearEntryPresent();
}

void ObserveLocal::shutdown()
{
    if (mObject)
        mObject->onShutdownBegin();
}

void ObserveLocal::clearEntryPresent()
{
    if (mObject)
        mObject->setStateWord(mObject->stateWord() & ~dm::DistributedDO_Base::cEntryPresent);
}

::service::KeyValueService::Done ObserveLocal::whileAlive(const StoreWriteRetry::Push& push)
{
    return [this, alive = hx::AliveCheck(mAlive), push] {
        if (alive.isAlive())
            mRetry.taken(push);
    };
}

::service::KeyValueService::FailureCallback ObserveLocal::failureWhileAlive(Call call)
{
    return [this, alive = hx::AliveCheck(mAlive), call](hx::ErrorID error) {
        if (alive.isAlive())
            addToStoreFailed(error, call);
    };
}

} // namespace application::service
