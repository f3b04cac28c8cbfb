#pragma once
// The client of the server's key-value store ("KeyValueService"): each operation sends one
// "kvs::…" call through the RPC service and hands the answer to the caller's callbacks; it
// keeps no cache, queue or copy of any record. A record is a map of text fields under a key.
// One-shot calls answer once (a failure, or a success with the decoded value; a result that
// does not decode fails with sl_DataContentError); the two subscriptions answer with the whole
// record now and after every change, time out only while the first record has not come, and
// end with one failure or, silently, with an unsubscription of their key. A first record that
// does not decode unsubscribes the key and is that failure (sl_DataContentError); a later one
// is dropped, and the next change brings the whole record again. Every change of the RPC
// service (the server session came or went) is announced again as a change of this service.
// Lives on the main thread with the other services; callbacks run where the RPC service
// answers (that thread).

#include "rpc/RpcService.h"
#include "smart_ptr/AliveCheck.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace service {

class KeyValueService : public Service {
public:
    static constexpr const char* cTypeName = "KeyValueService";

    using FieldMap = std::map<std::string, std::string>;
    using NameList = std::deque<std::string>;
    using FailureCallback = RpcService::FailureCallback;
    using Done = boost::function<void()>;
    using Incremented = boost::function<void(int)>;
    using Record = boost::function<void(const FieldMap&)>;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void combine(const std::string& key, const FieldMap& values, const Done& onSuccess,
                 const FailureCallback& onFailure);
    void combine_and_expire(const std::string& key, const FieldMap& values, uint32_t seconds, const Done& onSuccess,
                            const FailureCallback& onFailure);
    void combine_w_lockCode(const std::string& key, const std::string& lockCode, const FieldMap& values,
                            const Done& onSuccess, const FailureCallback& onFailure);
    void combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode, const FieldMap& values,
                                   const NameList& removed, const Done& onSuccess, const FailureCallback& onFailure);
    // Registers what the server does when this client logs off: merge values, remove the
    // named fields. Nothing is written now.
    void combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode, const FieldMap& values,
                                     const NameList& removed, const Done& onSuccess,
                                     const FailureCallback& onFailure);
    void increment(const std::string& key, const std::string& name, int32_t delta, const Incremented& onSuccess,
                   const FailureCallback& onFailure);
    void get(const std::string& key, const Record& onSuccess, const FailureCallback& onFailure);
    void remove(const NameList& keys, const Done& onSuccess, const FailureCallback& onFailure);
    void subscribe(const std::string& key, const Record& onSuccess, const FailureCallback& onFailure);
    void subscribe_w_lockCode(const std::string& key, const std::string& lockCode, const Record& onSuccess,
                              const FailureCallback& onFailure);
    // Stops the server's pushes of the key to this connection and ends the key's open
    // subscriptions (both kinds) at the endpoint, calling none of their callbacks.
    void unsubscribe(const std::string& key, const Done& onSuccess, const FailureCallback& onFailure);
    void expire(const NameList& keys, uint32_t seconds, const Done& onSuccess, const FailureCallback& onFailure);

    // The server session is connected (the home name is bound).
    bool isWorking() const;
    // The name under which this client is bound at the server.
    const std::string& home() const;

private:
    void rpc(const std::string& method, const std::string& params, const RpcService::SuccessCallback& onResult,
             const FailureCallback& onFailure);
    void res(const std::string& method, const std::string& params, const RpcService::SuccessCallback& onResult,
             const FailureCallback& onFailure);
    void subscription(const std::string& method, const std::string& key, const std::string& params,
                      const Record& onSuccess, const FailureCallback& onFailure);

    void onRpcServiceChanged();
    // Without an RPC service in the repository every call fails with sl_NotConnectedToServer,
    // posted like the endpoint's own refusals.
    static void failWithoutRpcService(const FailureCallback& onFailure);
    static void forewardSuccess(const Done& onSuccess);
    static void forewardIncremented(int value, const Incremented& onSuccess);
    static void forewardValue(const FieldMap& values, const Record& onSuccess);

    SmartPtr<RpcService> mRpc;
    // The life sign a subscription's first-answer refusal checks before it unsubscribes.
    hx::AliveCheck mAlive;
};

} // namespace service
