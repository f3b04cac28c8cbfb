#pragma once
// The subscribers of one subscription that a process offers over its IPC server. A subscriber
// is the reply pair of one pending call made without time-out: its success reply may be called
// any number of times, each a further answer to the same call; its failure reply ends the call.
// A subscriber gets its first answer when it subscribes and every broadcast after that, until
// it unsubscribes, is replaced by a subscriber of the same key, loses its connection (dropped
// at the first answer that cannot be delivered) or all are ended together. Whatever ends a
// subscription answers its pending call with a failure, so that no caller waits for ever.
// Answers are compact JSON texts of a message. Belongs to the IPC server's owner thread.

#include "ErrorID.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service {

class IPC_ServerService;

struct IPC_Subscriber {
    std::string key;
    boost::function<void(const std::string&)> success;
    boost::function<void(hx::ErrorID)> failure;
};

class IPC_Subscribers : public hx::SingleThreadPolicy {
public:
    using Success = boost::function<void(const std::string&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    explicit IPC_Subscribers(const SmartPtr<IPC_ServerService>& server) : mServer(server) {}

    // Stores the subscriber and answers it with the first answer. An earlier subscriber of the
    // key is ended with hx_CanceldSubscription first.
    void subscribe(const IPC_Subscriber& subscriber, const std::string& firstAnswer);
    // Ends the key's subscription (hx_CanceldSubscription), then onSuccess("[]"); onFailure
    // with hx_DoesNotExists when there is none.
    void unsubscribe(const std::string& key, const Success& onSuccess, const Failure& onFailure);
    // A further answer to every subscriber, in key order.
    void broadcastSuccess(const std::string& answer);
    // Ends every subscription with the error.
    void broadcastFailure(hx::ErrorID error);

    size_t size() const { return mSubscribers.size(); }

private:
    SmartPtr<IPC_ServerService> mServer;
    std::map<std::string, IPC_Subscriber> mSubscribers;
};

} // namespace service
