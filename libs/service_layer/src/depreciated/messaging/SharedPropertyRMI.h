#pragma once
// A set of named slots kept alike between the copies of one object on the peers of a
// remote-object connection. One copy is the home (the server): it owns the set, applies every
// change of its writers, announces it to its subscribers and answers the originator. Every
// other copy is a client, or a relay that serves subscribers of its own: a change it is asked
// for travels to the home as a request under a fresh transaction id, and the copy applies it
// only when the home's answer comes back without an error. How a local change starts its way
// (setSlotBase) is the subclasses' part.
//
// Slot names become element names of the stored file, so only XML names are taken (see
// isSlotName): others are refused with 100518 wherever they enter, locally or from a peer, and
// so is a change set with a content type of no name.
// A serialized object is read back from a slot only as the type its reader expects.
//
// A home takes change sets and clears only from writers: this process, the channel whose call
// made the object (its owner) and the channels its owner allowed (allowWriter); others are
// answered with 100560. The life time is changed only by this process, the owner and, at a
// copy, the copy's home.
//
// Threads: remote calls run on the object's working thread, local callers may call from any
// thread; the object's re-entrant reader/writer lock guards the slots, the life-time state and
// the pending requests. Slot blocks are shared between copies, never copied byte by byte.

#include "depreciated/messaging/SlotMap.h"
#include "presentation/IPersistable.h"
#include "recording/RecordingStreamSourceBase.h"

#include <map>
#include <set>
#include <string>

namespace sl {
class RPC_Server;
}

namespace service::messaging {

class SharedPropertyRMI : public recording::RecordingStreamSourceBase<sl::IPersistable> {
    SL_REFLECTED_CLASS(SharedPropertyRMI, "service::messaging::SharedPropertyRMI")
public:
    class PersistedSharedProperty;

    // One request passed on to the home, kept under the transaction id it was sent with.
    class RequestInfo : public hx::smart_ptr::Obj {
    public:
        explicit RequestInfo(unsigned int requestId);
        RequestInfo(unsigned int requestId, const SlotMap& changes);

        int mCallerChannel;        // -2 for a local caller
        unsigned int mRequestId;   // the caller's own id
        SlotMap mRequestedSlots;   // the change set of a passed-on SetSlotsRequest
    };

    static constexpr unsigned int cDefaultSyncPeriodMs = 200;
    static constexpr bool cDefaultStayingAliveAfterDisconnect = true;
    // The id of changes that nobody waits an answer for.
    static constexpr unsigned int cUnansweredRequestId = 0xFFFFFFFFu;

    SharedPropertyRMI();
    SharedPropertyRMI(const std::string& name, bool stayAlive);
    ~SharedPropertyRMI() override;
    static void describe(sl::ClassDescription<SharedPropertyRMI>& c);

    // Reading slots ------------------------------------------------------------------------
    bool hasSlot(const std::string& name) const;
    // EMPTY for a missing slot.
    DataFormat::DataFormatTypes getSlotContentType(const std::string& name) const;
    // The blocks become shared copies of the slot's; a missing slot leaves them as they were.
    DataFormat::DataFormatTypes getSlot(const std::string& name, hx::mem::MemoryAtomList& first,
                                        hx::mem::MemoryAtomList& second) const;
    // A ZOZ_XML slot read into target; false for other slots or when the read fails.
    virtual bool getSlot(const std::string& name, sl::ISerializable* target);
    // The first block without its trailing NUL bytes; "" for a missing slot.
    std::string getSlotAsString(const std::string& name) const;
    // A new object of typeName read from a ZOZ_XML slot, owned by the caller; null without an
    // RPC server, for other slots, when the slot names another type than the expected one or
    // the type cannot be created.
    sl::ISerializable* getSlotAsZOZ(const std::string& name, const std::string& typeName,
                                    sl::BehaviourTraitsConstants behaviour, bool flag) const;

    // Changing slots locally (100518 for a name that is no slot name) ---------------------
    hx::ErrorID setSlot(const std::string& name, const sl::ISerializable* value);
    hx::ErrorID setSlot(const std::string& name, DataFormat::DataFormatTypes type, const sl::ISerializable* value);
    template <class T> hx::ErrorID setSlot(const std::string& name, DataFormat::DataFormatTypes type, const T* value)
    {
        return setSlot(name, type, static_cast<const sl::ISerializable*>(value));
    }
    hx::ErrorID setSlot(const std::string& name, const std::string& text);
    hx::ErrorID removeSlot(const std::string& name);
    virtual void setSlotBase(const std::string& name, DataFormat::DataFormatTypes type, const SlotBlocks& value) = 0;
    // Applies a change set without sending anything; entries without a slot name or with a
    // content type of no name are skipped.
    void insertSlots(const SlotMap& changes);
    // On the home: insertSlots and OnSetSlotsEvent to all subscribers; elsewhere nothing.
    virtual void setSlotsLocal(const SlotMap& changes);
    // Removes all slots without sending anything; answers how many there were.
    unsigned int clearSlots();
    SlotMap slotsSnapshot() const;

    // Lets a peer's channel change the slots of this home until that channel is lost.
    void allowWriter(int channel);

    // Life time ----------------------------------------------------------------------------
    void stayAliveAfterDisconnect(bool stay);
    bool isStayingAlive() const;
    virtual void configureLifeTimeRequest(bool stay);
    virtual void onConfigureLifeTimeEvent(bool stay);
    // The subscription to the home; a client that does not stay alive then binds its home's
    // life time to its own channel.
    hx::ErrorID subscribe(const sl::LifeCycleCfg& cfg);
    hx::ErrorID subscribe(int channel, const sl::LifeCycleCfg& cfg) override;
    void onSubscriberDisconnected(int channel, hx::ErrorID reason) override;
    // Ends a writer allowance of the channel.
    void onRemovedSinkConnector(int channel) override;

    // Persistence and publication ----------------------------------------------------------
    SmartPtr<sl::ObjectCfg> getConfiguration() const override;
    hx::ErrorID publishWeakReference() override;

    // Remote methods -----------------------------------------------------------------------
    virtual void SetSlotsRequest(unsigned int requestId, const SlotMap& changes);
    virtual void OnSetSlotsEvent(const SlotMap& changes);
    virtual void OnSetSlotResponse(unsigned int transactionId, hx::ErrorID error);
    virtual void ClearRequest();
    virtual void OnClearEvent();
    virtual void saveRequest(unsigned int requestId, PersistenceOptions options);
    virtual void loadRequest(unsigned int requestId, PersistenceOptions options, bool keep);
    virtual void removeRequest(unsigned int requestId, PersistenceOptions options);
    virtual void onIoResponse(unsigned int transactionId, hx::ErrorID error);

    // (server, object, channel, error) when an object that does not stay alive loses the
    // channel that owns its life time.
    using SubscriptionChangedSignal = hx::delegate::signal4<const sl::RPC_Server*, SharedPropertyRMI*, int, hx::ErrorID>;
    static SubscriptionChangedSignal& gSusbcribtionChanged;

protected:
    bool worksAs(int behaviour) const { return (getWorkBehaviour() & behaviour) != 0; }
    // A call made in this process: a local call or one from another RPC server of the process.
    bool isLocalCaller(int channel) const;
    // This process or the channel whose call made the object.
    bool isOwnerOrLocal(int channel) const;
    bool mayWrite(int channel) const;
    bool mayChangeLifeTime(int channel) const;
    // Events and answers come down from the home; a home takes none from its peers.
    bool mayDeliverEvents(int channel) const;
    // Registers the request under a fresh transaction id, which it answers.
    unsigned int registerRequest(const SmartPtr<RequestInfo>& request);
    // Takes the registered request out; null when none is registered under the id.
    SmartPtr<RequestInfo> takeRequest(unsigned int transactionId);
    static void logUnregistered(unsigned int transactionId);

    SlotMap mSlots;
    bool mStayAlive = cDefaultStayingAliveAfterDisconnect;
    int mLifeTimeOwnerChannel = -2;
    std::map<unsigned int, SmartPtr<RequestInfo>> mPendingRequests;
    std::set<int> mWriterChannels;
};

} // namespace service::messaging
