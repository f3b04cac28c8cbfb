#pragma once
// The pending transactions of a master proxy: for each transaction id the request key (the
// kind of request; equal keys are identical requests and may be joined) and the proxies that
// wait for its answer, each with its own sequence number. Every operation holds the
// tracker's recursive lock for its whole run, so it may be used from any thread.

#include "threading/Locks.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace service::block_device {

class ObjectProxyLCI;

// One waiting requester.
struct RequestRecord {
    int64_t mTimeMs = 0;
    // None once the requester gave the request up.
    ObjectProxyLCI* mRequester = nullptr;
    // The requester's own id of the request.
    int32_t mSequence = -1;
};

class BasicActionTracker : public hx::threading::Lockable {
public:
    using Records = std::vector<RequestRecord>;
    using Actions = std::pair<uint32_t, Records>; // (key, records in arrival order)

    // Creates the transaction under the key when it is new, then appends the record.
    void insert(uint32_t key, uint32_t transaction, const RequestRecord& record);
    // Whether the key has a pending transaction; transaction becomes the largest of them.
    bool has(uint32_t& transaction, uint32_t key);
    bool hasAction(uint32_t transaction);
    bool getActions(Actions& out, uint32_t transaction);
    // Moves the actions out and ends the transaction.
    bool swapActions(Actions& out, uint32_t transaction);
    bool eraseAction(uint32_t transaction);
    // Clears the requester of the requester's records (only those with a sequence in the set,
    // when one is given); transactions left without any requester end and are added to
    // erased. Answers the number of records cleared.
    size_t eraseActions(const ObjectProxyLCI* requester, const std::set<int32_t>* sequences,
                        std::set<int32_t>* erased);
    void clear();
    size_t size();
    // The pending transaction ids in ascending order.
    std::vector<uint32_t> transactions();

private:
    void eraseLocked(std::map<uint32_t, Actions>::iterator entry);

    std::map<uint32_t, Actions> mTransactions;
    std::multimap<uint32_t, uint32_t> mByKey; // key -> transaction
};

} // namespace service::block_device
