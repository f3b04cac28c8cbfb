#pragma once
// The subscribed copy of a shared property that a peer or another process holds, working as
// client or as relay. A local change does not leave at once: changes are gathered for the
// sync period and then sent to the home as one change set, a later change of a slot replacing
// the earlier one; the copy's own slots change only with the home's answer. Save, load,
// remove and clear are plain calls that become the remote requests of the base.
//
// Threads: local callers may change slots from any thread; the object's lock guards the
// gathered changes. The sync message comes from the RPC server's timer; a batch sent early
// leaves its message to run out, since the object's other timers (its subscription's) must stay.

#include "depreciated/messaging/SharedPropertyRMI.h"

namespace service::messaging {

class SharedPropertyClientProxy : public SharedPropertyRMI {
    SL_REFLECTED_CLASS(SharedPropertyClientProxy, "service::messaging::SharedPropertyClientProxy")
public:
    // The id of the local message that makes a proxy send what it gathered.
    static constexpr int32_t cSyncMessageId = 0x10001;

    SharedPropertyClientProxy();
    SharedPropertyClientProxy(const std::string& name, bool stayAlive, unsigned int syncPeriodMs);
    ~SharedPropertyClientProxy() override;
    static void describe(sl::ClassDescription<SharedPropertyClientProxy>& c);

    // Local changes: gathered, sent with the next sync ---------------------------------------
    void setSlotBase(const std::string& name, DataFormat::DataFormatTypes type, const SlotBlocks& value) override;
    // Every slot of the other object or set that has no gathered change yet.
    void addSlots(const SharedPropertyRMI& other);
    void addSlots(const SlotMap& slots);
    // Applies the other object's slots to this copy only; nothing is sent.
    void localAddSlots(const SharedPropertyRMI& other);
    // Drops the gathered changes and asks the home to remove all slots.
    void clear();

    // Sending ------------------------------------------------------------------------------
    // Sends at once for 0 ms or while the home is lost; else schedules the sync message
    // (100239 without an RPC server: the changes then wait for the next direct sync).
    hx::ErrorID scheduleLocalMessageEvent(unsigned int ms);
    // Sends the gathered changes as one change set; the scheduled sync message then does nothing.
    void syncWithServer();
    void onLocalMessage(const SmartPtr<sl::LocalMessage>& message) override;
    // A sync already scheduled keeps its time.
    void setSyncPeriod(unsigned int ms);
    // What is gathered and not yet sent.
    SlotMap pendingSlots() const;

    // Persistence and life time, answered through onIoResponse -----------------------------
    // Sends the gathered changes first, so that the home saves them too.
    void save(PersistenceOptions options);
    void load(PersistenceOptions options, bool keep);
    void remove(PersistenceOptions options);
    void configureLifeTime(bool stay);

private:
    // Gathers the change and schedules the sync unless one is scheduled already.
    void gather(const std::string& name, const SlotValue& value);
    void scheduleSyncUnlessScheduled();

    bool mSyncScheduled = false;
    // The number of the batch whose sync message is scheduled.
    uint64_t mSyncBatch = 0;
    SlotMap mPendingSlots;
    unsigned int mSyncPeriodMs = cDefaultSyncPeriodMs;
};

} // namespace service::messaging
