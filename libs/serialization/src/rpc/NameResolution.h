#pragma once
// The naming and routing object of one RPC server, registered as "NameResolution" in every
// server so that the name resolutions of two servers sharing a channel call each other. It
// gives the server its registered name (renamed when a neighbour refuses it), registers that
// name with the neighbour on every channel, learns from route updates the routes that lead
// from each neighbour to root nodes, keeps the channel to the nearest root, tells the server
// which channels are granted (registered on both sides), and measures each neighbour's clock
// offset and round-trip time.
//
// Threads: the remote methods run where the server dispatches, the channel hooks where the
// server reports channel changes; the object lock guards the maps, the descriptions, the
// granted set and the default root path, and calls are sent after it is released (except the
// forwarding of a route update). Owned by its RPC server (reference counted).

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "mem/BitArray.h"
#include "presentation/IExternizable.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

namespace presentation {
class WeakReferenceData;
}

class NameResolution : public IExternizable {
    SL_REFLECTED_CLASS(NameResolution, "sl::NameResolution")
public:
    static const std::string cNameResolutionDefaultName;
    // The server name used when none is given.
    static const std::string cDefaultServerName;
    // The connector filter of every call: each channel whose kind has neither bit 0x8 nor 0x10.
    static constexpr ConnectorBehaviour cChannelFilter = static_cast<ConnectorBehaviour>(-25);
    // A description's registration result until it is answered.
    static constexpr hx::ErrorID cUnanswered = hx::sl_ConnectionClosed;

    using RouteList = std::vector<std::pair<std::string, bool>>;
    // The most routes a neighbour's updates may give its channel; an update beyond is refused.
    static constexpr size_t cMaxRoutesPerChannel = 4096;

    // What this node knows of the neighbour on one channel.
    class ChannelDescription : public hx::smart_ptr::Obj {
    public:
        using Routes = std::multimap<std::string, bool>;
        explicit ChannelDescription(int channel) : mChannel(channel) {}

        // The routes that begin with `prefix`.
        std::pair<Routes::iterator, Routes::iterator> SelectRoutes(const std::string& prefix);
        // Adds the route unless the same route with the same flag is there already; whether it did.
        static bool addRoute(Routes& routes, const std::string& route, bool toRoot);
        // The neighbour's name followed by its shortest root route, or the name alone for a
        // root neighbour without routes, else empty.
        void UpdateShortestRootPath();
        // The path through this neighbour that ends with `target`, and whether it ends at a root.
        std::pair<std::string, bool> RetrieveConnectionTo(const std::string& target, bool rootsOnly) const;
        // The rest of the shortest root path after `node`; empty when it does not pass there.
        std::string retrievePath2NearestRootNode(const std::string& node) const;
        bool isGranted() const { return mOwnRegistration == hx::NoError && mPeerRegistration == hx::NoError; }
        // Back to the state of a removed channel; the routes stay.
        void reset();

        Routes mRoutes;
        std::string mName;
        bool mIsRoot = false;
        int mChannel;
        hx::ErrorID mOwnRegistration = cUnanswered;
        hx::ErrorID mPeerRegistration = cUnanswered;
        std::string mShortestRootPath;
        int32_t mTimeOffsetMs = 0;
        int32_t mPingMs = 0;
    };
    using DescriptionPtr = SmartPtr<ChannelDescription>;

    NameResolution(bool isRootNode, const std::string& name, bool noRoutePropagation);
    NameResolution(bool isRootNode, bool noRoutePropagation);
    // The form the type record's factory uses.
    NameResolution();
    ~NameResolution() override;

    static void describe(ClassDescription<NameResolution>& c);

    // A name unique in the process: prefix, process id and a counter per prefix, in lower-case
    // hexadecimal, at most 62 characters.
    static std::string getNewObjName(const char* prefix);
    // The host name with every character but ASCII letters and digits made "_", then "_" and
    // the process id in hexadecimal; made once.
    static std::string getHostName();
    static std::string createHostName();
    static std::string createHostName(const std::string& host, unsigned long processId);

    // Attachment and channel hooks.
    void onRPC_ServerAdded(SmartPtr<RPC_Server> server) override;
    void onRPC_ServerRemoving() override;
    void onAddedSinkConnector(int channel) override;
    void onRemovedSinkConnector(int channel) override;

    // Remote methods.
    void OnRegistrationEvent(const std::string& name, bool isRoot);
    void OnRegistrationResponse(const std::string& name, hx::ErrorID result);
    void OnUpdateRouteEvent(const std::vector<std::string>& removed, const RouteList& added);
    void timingRequest(const std::vector<std::string>& times);
    void onTimingResponse(const std::vector<std::string>& times);
    void OnMissingDestinationResponse(const std::string& path, const std::string& typeName, const std::string& method,
                                      hx::ErrorID result);

    // Registration and timing starts.
    void sendRegistrationEvent(int channel, bool isRoot);
    void requestTiming(int channel);

    // Failed calls of the dispatcher: logged; the caller is not told.
    // A remote proxy's subscription to the object at `path`: found or made here (a server
    // object when it lives here, a relaying proxy otherwise) and handed the subscription;
    // answered with OnSubscribeResponse when that is not possible.
    void SubscribeRequest(const std::string& typeName, const std::string& path, uint32_t shutDownDelayMs,
                          uint32_t retryDelayMs, bool rootSubscription);
    // Sends the object's subscription to the channel (nothing for a negative one); answers it.
    int subscribe(int channel, const IExternizable* object, const LifeCycleCfg& cfg);
    // The same towards the channel that leads to the object's path.
    int subscribe(const IExternizable* object, const LifeCycleCfg& cfg);
    // This object's own subscription, as every remotable object has it.
    using IExternizable::subscribe;
    // Objects a network channel may have created here by subscribing.
    static constexpr int cMaxObjectsPerChannel = 1024;
    // The longest release and retry delays a network channel may ask of an object it makes
    // here by subscribing; longer ones are cut to it, so that the objects of a peer that left
    // do not stay for weeks. The product's own subscriptions ask 0 for both.
    static constexpr uint32_t cMaxPeerLifeCycleDelayMs = 10 * 60 * 1000;

    // The path relative to this node of the object a weak reference names, and whether it
    // lives here (IS_SERVER), is reached through a proxy (IS_CLIENT) or by no known way
    // (IS_UNKNOWN); an empty reference gives an empty path.
    std::string ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                     const presentation::WeakReferenceData& reference) const;
    std::string ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                     const SmartPtr<presentation::WeakReferenceData>& reference) const;

    void HandleMissingType(const std::string& path, const std::string& method);
    void HandleMissingObject(const std::string& path, const std::string& method);
    void HandleMethodInvokeError(const std::string& path, const std::string& method, hx::ErrorID result);

    // Routes.
    void OnChangedChannel(const DescriptionPtr& description);
    void OnRemovingChannel(int channel);
    void UpdateShortestRootPath();
    void setDefaultRootPath(const DescriptionPtr& path);

    // Queries.
    const std::string& getServerName() const { return mServerName; }
    std::string getNetworkAddress() const;
    bool isRootNode() const { return mIsRootNode; }
    // -3 for a local path, the granted channel of its first segment, else -2.
    int ResolveChannel(const std::string& path) const;
    // The neighbour's registered name when the channel is granted, else "".
    std::string ResolveChannel(int channel) const;
    bool isChannelGranted(int channel) const;
    std::string getRootRpcServerNetworkAddress() const;
    // The first route of the default root path's description; the neighbour's name when it is
    // the root itself.
    std::string getRootRpcServerName() const;
    DescriptionPtr getChannelDescr(int channel) const;
    std::string retrievePath2NearestRootNode(const std::string& node) const;
    std::string FindRootNode(const std::string& target) const;
    int getNeighborTimeOffsetMs(int channel) const;
    int getNeighborPingMs(int channel) const;
    static int64_t msFromISO8601(const std::string& text);
    // A path of registered names: each segment a plain name ended by "/", no "~"; with
    // `oneSegment` exactly one such segment.
    static bool isValidNodePath(const std::string& path, bool oneSegment);

    // Emitted with this object whenever the default root path changes.
    hx::delegate::signal1<const NameResolution*>& getUpdateRootServerEvent() { return mUpdateRootServerSignal; }
    // (channel, granted) after every change of a channel description.
    hx::delegate::signal2<int, bool>& getChangedRouteEvent() { return mChangedRouteSignal; }

private:
    void init(bool isRootNode, const std::string& name, bool noRoutePropagation);
    // A label for one channel (or, with `exceptCaller`, for the granted channels but the caller).
    AddressLabel toChannel(int channel) const;
    AddressLabel toGrantedChannelsExcept(int channel) const;
    void sendRouteUpdate(const AddressLabel& to, const std::vector<std::string>& removed, const RouteList& added);
    // The root routes this node knows, for a neighbour that leads to no root.
    RouteList collectRootRoutes() const;
    void setGranted(int channel, bool granted);
    bool isGrantedBit(int channel) const;
    DescriptionPtr createDescription(int channel, const std::string& name, bool isRoot);
    // Whether the object may be used on this thread; otherwise marks the running call to be
    // run again on the object's owner thread.
    static bool onOwnerThread(const IExternizable* object);
    std::string resolveWeakPath(BehaviourTraitsConstants& decision, const std::string& resourcePath) const;
    // Whether the channel still may make objects here by subscribing.
    bool belowObjectLimit(int channel) const;
    void eraseByName(const DescriptionPtr& description);

    bool mIsRootNode = false;
    bool mNoRoutePropagation = false;
    std::string mServerName;
    std::string mNetworkAddress;
    // 64 bits: growing by at most 254 per refused registration, it cannot wrap.
    uint64_t mRenameCounter = 0;
    std::map<int, DescriptionPtr> mChannelsById;
    std::multimap<std::string, DescriptionPtr> mChannelsByName;
    hx::StatBitArray mGrantedChannels;
    DescriptionPtr mDefaultRootPath;
    ObjectRepository* mObjectRepository = nullptr;
    hx::delegate::signal1<const NameResolution*> mUpdateRootServerSignal;
    hx::delegate::signal2<int, bool> mChangedRouteSignal;
};

} // namespace sl
