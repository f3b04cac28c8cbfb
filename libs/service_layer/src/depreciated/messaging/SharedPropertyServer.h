#pragma once
// The home of a shared property: it owns the authoritative slots, applies every change at
// once and keeps the slots in a "SharedPropertyMap" file named after the object, in the store
// a request names (see SharedPropertyStore). Saving, loading and removing are taken from this
// process and from the channel that made the object only (others are answered with 100560);
// a failed load leaves the slots as they were.
//
// A save or delete can also be deferred: it is recorded and carried out once the channel to
// the service ("melkoService 1_5") is connected, by a client proxy that subscribes to the
// service's copy of this object and asks that copy to save or delete in its own store.
//
// Threads: remote requests run on the object's working thread; the file work runs on the
// owner thread (calls from other threads are posted there). Route changes arrive on the
// emitting thread.

#include "depreciated/messaging/SharedPropertyRMI.h"

#include <list>

namespace sl {
class TypeRepository;
}

namespace service::messaging {

class SharedPropertyClientProxy;

class SharedPropertyServer : public SharedPropertyRMI {
    SL_REFLECTED_CLASS(SharedPropertyServer, "service::messaging::SharedPropertyServer")
public:
    // The name of the channel to the service that carries out deferred operations.
    static constexpr const char* cServiceChannelName = "melkoService 1_5";

    SharedPropertyServer();
    explicit SharedPropertyServer(const std::string& name);
    ~SharedPropertyServer() override;
    static void describe(sl::ClassDescription<SharedPropertyServer>& c);
    // Enters the server and the client proxy into the repository.
    static void configureTypeRepository(sl::TypeRepository& types);

    // Applied at once and announced to every subscriber.
    void setSlotBase(const std::string& name, DataFormat::DataFormatTypes type, const SlotBlocks& value) override;

    // Remote persistence requests, answered with onIoResponse to the calling channel.
    void saveRequest(unsigned int requestId, PersistenceOptions options) override;
    void loadRequest(unsigned int requestId, PersistenceOptions options, bool keep) override;
    void removeRequest(unsigned int requestId, PersistenceOptions options) override;

    // Entry points for local callers too: with toOwnerThread, a call from another thread than
    // the owner thread is posted there; the answer goes to the channel (-2: none).
    void save(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread);
    void load(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread, bool keep);
    void remove(int channel, unsigned int requestId, PersistenceOptions options, bool toOwnerThread);
    // The file work itself; each answers the channel and returns its result.
    hx::ErrorID saveFile(int channel, unsigned int requestId, PersistenceOptions options);
    // Without keep the slots are replaced by the file's; a file that cannot be read changes nothing.
    hx::ErrorID loadFile(int channel, unsigned int requestId, PersistenceOptions options, bool keep);
    // Deletes the file (100503 when there is none); the slots stay.
    hx::ErrorID removeFile(int channel, unsigned int requestId, PersistenceOptions options);

    // The stored names of the store that match the pattern (see SharedPropertyStore).
    static hx::ErrorID getListing(std::list<std::string>& names, const std::string& pattern,
                                  PersistenceOptions options);
    static hx::ErrorID appendListing(std::list<std::string>& names, const std::string& pattern,
                                     PersistenceOptions options);

    // Deferred operations: a later one replaces an earlier one; a save keeps a copy of the
    // slots as they are now.
    void scheduleSaveOperation(PersistenceOptions options);
    void scheduleDeleteOperation(PersistenceOptions options);
    // Carries the recorded operation out when the service channel is connected and the proxy
    // to the service's copy subscribes or is subscribed; else it stays recorded.
    void processScheduledOperation();
    bool hasScheduledOperation() const { return mScheduledOperation != NoOperation; }
    bool isServiceConnected() const;
    // The name of the service's node as this object's RPC server resolves the service channel.
    std::string getServiceZozName() const;

    void onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server) override;
    void onServiceChangedState(int channel, const std::string& name, sl::ConnectorState state);

private:
    enum ScheduledOperation { NoOperation = 0, SaveOperation = 1, DeleteOperation = 2 };

    // Whether the request may touch the stores; a refused one is answered with 100560.
    bool takesPersistenceRequest(int channel, unsigned int requestId) const;
    void answer(int channel, unsigned int requestId, hx::ErrorID error) const;
    // Posts the call to the owner thread when asked to and called from another thread.
    template <class Call> bool postedToOwnerThread(bool toOwnerThread, Call call);
    void connectServiceProxy();

    SmartPtr<SharedPropertyClientProxy> mServiceProxy;
    ScheduledOperation mScheduledOperation = NoOperation;
    PersistenceOptions mScheduledOptions = USER;
    SlotMap mScheduledSlots;
};

} // namespace service::messaging
