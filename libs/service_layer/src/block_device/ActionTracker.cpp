#include "block_device/ActionTracker.h"

namespace service::block_device {

using Guard = hx::threading::LockableGuard;

void BasicActionTracker::insert(uint32_t key, uint32_t transaction, const RequestRecord& record)
{
    Guard hold(this);
    auto entry = mTransactions.find(transaction);
    if (entry == mTransactions.end()) {
        entry = mTransactions.emplace(transaction, Actions(key, {})).first;
        mByKey.emplace(key, transaction);
    }
    entry->second.second.push_back(record);
}

bool BasicActionTracker::has(uint32_t& transaction, uint32_t key)
{
    Guard hold(this);
    const auto range = mByKey.equal_range(key);
    if (range.first == range.second)
        return false;
    uint32_t largest = range.first->second;
    for (auto it = range.first; it != range.second; ++it)
        largest = std::max(largest, it->second);
    transaction = largest;
    return true;
}

bool BasicActionTracker::hasAction(uint32_t transaction)
{
    Guard hold(this);
    return mTransactions.count(transaction) != 0;
}

bool BasicActionTracker::getActions(Actions& out, uint32_t transaction)
{
    Guard hold(this);
    const auto entry = mTransactions.find(transaction);
    if (entry == mTransactions.end())
        return false;
    out = entry->second;
    return true;
}

bool BasicActionTracker::swapActions(Actions& out, uint32_t transaction)
{
    Guard hold(this);
    const auto entry = mTransactions.find(transaction);
    if (entry == mTransactions.end())
        return false;
    out = std::move(entry->second);
    eraseLocked(entry);
    return true;
}

bool BasicActionTracker::eraseAction(uint32_t transaction)
{
    Guard hold(this);
    const auto entry = mTransactions.find(transaction);
    if (entry == mTransactions.end())
        return false;
    eraseLocked(entry);
    return true;
}

size_t BasicActionTracker::eraseActions(const ObjectProxyLCI* requester, const std::set<int32_t>* sequences,
                                        std::set<int32_t>* erased)
{
    Guard hold(this);
    size_t cleared = 0;
    std::vector<uint32_t> emptied;
    for (const auto& [key, transaction] : mByKey) {
        Records& records = mTransactions[transaction].second;
        bool waited = false;
        for (RequestRecord& record : records) {
            if (record.mRequester == requester && (!sequences || sequences->count(record.mSequence))) {
                record.mRequester = nullptr;
                ++cleared;
            }
            waited = waited || record.mRequester != nullptr;
        }
        if (!waited)
            emptied.push_back(transaction);
    }
    for (const uint32_t transaction : emptied) {
        if (erased)
            erased->insert(static_cast<int32_t>(transaction));
        eraseLocked(mTransactions.find(transaction));
    }
    return cleared;
}

void BasicActionTracker::clear()
{
    Guard hold(this);
    mTransactions.clear();
    mByKey.clear();
}

size_t BasicActionTracker::size()
{
    Guard hold(this);
    return mTransactions.size();
}

std::vector<uint32_t> BasicActionTracker::transactions()
{
    Guard hold(this);
    std::vector<uint32_t> ids;
    for (const auto& entry : mTransactions)
        ids.push_back(entry.first);
    return ids;
}

void BasicActionTracker::eraseLocked(std::map<uint32_t, Actions>::iterator entry)
{
    const auto range = mByKey.equal_range(entry->second.first);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == entry->first) {
            mByKey.erase(it);
            break;
        }
    }
    mTransactions.erase(entry);
}

} // namespace service::block_device
