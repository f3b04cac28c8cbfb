#include "middleware/common/KeyValueService.h"

#include "middleware/common/JsonParams.h"
#include "middleware/common/ResultDecoder.h"
#include "threading/Posting.h"

namespace service {

namespace {

const std::string cNoName;

} // namespace

void KeyValueService::onCreationDone()
{
    Service::onCreationDone();
    mRpc = instance<RpcService>();
    if (mRpc)
        mRpc->getChangeEvent().connect(this, &KeyValueService::onRpcServiceChanged);
}

void KeyValueService::onShutdownBegin()
{
    disconnect_all();
    Service::onShutdownBegin();
}

void KeyValueService::onRpcServiceChanged()
{
    notifyChange();
}

bool KeyValueService::isWorking() const
{
    return mRpc && mRpc->isConnected();
}

const std::string& KeyValueService::home() const
{
    return mRpc ? mRpc->home() : cNoName;
}

void KeyValueService::combine(const std::string& key, const FieldMap& values, const Done& onSuccess,
                              const FailureCallback& onFailure)
{
    rpc("kvs::combine", middleware::jsonParams(key, values),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::combine_and_expire(const std::string& key, const FieldMap& values, uint32_t seconds,
                                         const Done& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::combine_and_expire", middleware::jsonParams(key, values, seconds),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::combine_w_lockCode(const std::string& key, const std::string& lockCode, const FieldMap& values,
                                         const Done& onSuccess, const FailureCallback& onFailure)
{
    combine_and_rm_w_lockCode(key, lockCode, values, NameList(), onSuccess, onFailure);
}

void KeyValueService::combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode,
                                                const FieldMap& values, const NameList& removed, const Done& onSuccess,
                                                const FailureCallback& onFailure)
{
    rpc("kvs::combine_and_rm_w_lockCode", middleware::jsonParams(key, lockCode, values, removed),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode,
                                                  const FieldMap& values, const NameList& removed,
                                                  const Done& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::combine_and_rm_after_logoff", middleware::jsonParams(key, lockCode, values, removed),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::increment(const std::string& key, const std::string& name, int32_t delta,
                                const Incremented& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::increment", middleware::jsonParams(key, name, delta),
        middleware::resultDecoder(&KeyValueService::forewardIncremented, onSuccess, onFailure), onFailure);
}

void KeyValueService::get(const std::string& key, const Record& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::get", middleware::jsonParams(key),
        middleware::resultDecoder(&KeyValueService::forewardValue, onSuccess, onFailure), onFailure);
}

void KeyValueService::remove(const NameList& keys, const Done& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::remove", middleware::jsonParams(keys),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::subscribe(const std::string& key, const Record& onSuccess, const FailureCallback& onFailure)
{
    subscription("kvs::subscribe", key, middleware::jsonParams(key), onSuccess, onFailure);
}

void KeyValueService::subscribe_w_lockCode(const std::string& key, const std::string& lockCode,
                                           const Record& onSuccess, const FailureCallback& onFailure)
{
    subscription("kvs::subscribe_w_lockCode", key, middleware::jsonParams(key, lockCode), onSuccess, onFailure);
}

// The subscriber waits for the first record, and the endpoint no longer times the call out once
// it has arrived: one it cannot read would leave the subscriber waiting for good. The
// subscription ends instead, at the store and at the endpoint, before the subscriber hears of
// the failure and may ask again.
void KeyValueService::subscription(const std::string& method, const std::string& key, const std::string& params,
                                   const Record& onSuccess, const FailureCallback& onFailure)
{
    const auto onFirstUndecodable = [this, alive = hx::AliveCheck(mAlive), key, onFailure](hx::ErrorID error) {
        // Gone only while the services are torn down, the endpoint that holds this call with
        // them; holding the service here would keep it alive from inside that endpoint.
        if (alive.isAlive())
            unsubscribe(key, Done(), FailureCallback());
        if (onFailure)
            onFailure(error);
    };
    res(method, params, middleware::subscriptionDecoder(&KeyValueService::forewardValue, onSuccess, onFirstUndecodable),
        onFailure);
}

void KeyValueService::unsubscribe(const std::string& key, const Done& onSuccess, const FailureCallback& onFailure)
{
    rpc("kvs::unsubscribe", middleware::jsonParams(key),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
    // The store ends this connection's subscriptions of the key without a word, so their
    // lasting calls end here too; else each would wait at the endpoint as long as the
    // connection stands. A subscription made after this call is not touched.
    if (mRpc)
        for (const char* subscription : {"kvs::subscribe", "kvs::subscribe_w_lockCode"})
            mRpc->endRes2server(subscription, key);
}

void KeyValueService::expire(const NameList& keys, uint32_t seconds, const Done& onSuccess,
                             const FailureCallback& onFailure)
{
    rpc("kvs::expire", middleware::jsonParams(keys, seconds),
        middleware::resultDecoder(&KeyValueService::forewardSuccess, onSuccess, onFailure), onFailure);
}

void KeyValueService::rpc(const std::string& method, const std::string& params,
                          const RpcService::SuccessCallback& onResult, const FailureCallback& onFailure)
{
    if (mRpc)
        mRpc->rpc2server(method, params, onResult, onFailure);
    else
        failWithoutRpcService(onFailure);
}

void KeyValueService::res(const std::string& method, const std::string& params,
                          const RpcService::SuccessCallback& onResult, const FailureCallback& onFailure)
{
    if (mRpc)
        mRpc->res2server(method, params, onResult, onFailure);
    else
        failWithoutRpcService(onFailure);
}

void KeyValueService::failWithoutRpcService(const FailureCallback& onFailure)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] {
        if (onFailure)
            onFailure(hx::sl_NotConnectedToServer);
    }));
}

void KeyValueService::forewardSuccess(const Done& onSuccess)
{
    if (onSuccess)
        onSuccess();
}

void KeyValueService::forewardIncremented(int value, const Incremented& onSuccess)
{
    if (onSuccess)
        onSuccess(value);
}

void KeyValueService::forewardValue(const FieldMap& values, const Record& onSuccess)
{
    if (onSuccess)
        onSuccess(values);
}

} // namespace service
