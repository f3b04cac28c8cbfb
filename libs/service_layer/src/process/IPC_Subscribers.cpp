#include "process/IPC_Subscribers.h"

#include "process/IPC_ServerService.h"

namespace service {

void IPC_Subscribers::subscribe(const IPC_Subscriber& subscriber, const std::string& firstAnswer)
{
    const auto earlier = mSubscribers.find(subscriber.key);
    if (earlier != mSubscribers.end()) {
        // Its call was made without time-out: unanswered it would wait for ever.
        const IPC_Subscriber replaced = earlier->second;
        mSubscribers.erase(earlier);
        replaced.failure(hx::hx_CanceldSubscription);
    }
    mSubscribers[subscriber.key] = subscriber;
    subscriber.success(firstAnswer);
}

void IPC_Subscribers::unsubscribe(const std::string& key, const Success& onSuccess, const Failure& onFailure)
{
    const auto found = mSubscribers.find(key);
    if (found == mSubscribers.end()) {
        onFailure(hx::hx_DoesNotExists);
        return;
    }
    const IPC_Subscriber ended = found->second;
    mSubscribers.erase(found);
    ended.failure(hx::hx_CanceldSubscription);
    onSuccess("[]");
}

void IPC_Subscribers::broadcastSuccess(const std::string& answer)
{
    for (auto it = mSubscribers.begin(); it != mSubscribers.end();) {
        const auto current = it++;
        current->second.success(answer);
        // The endpoint keeps the outcome of the reply it forwarded last: a subscriber whose
        // client has gone is dropped at the first answer that cannot reach it.
        if (mServer && mServer->lastError() != hx::NoError)
            mSubscribers.erase(current);
    }
}

void IPC_Subscribers::broadcastFailure(hx::ErrorID error)
{
    std::map<std::string, IPC_Subscriber> ended;
    ended.swap(mSubscribers);
    for (const auto& entry : ended)
        entry.second.failure(error);
}

} // namespace service
