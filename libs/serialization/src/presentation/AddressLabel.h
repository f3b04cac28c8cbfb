#pragma once
// The address of one remote call: what is called (the target object's path, the method,
// whether the method is static) and where the call goes (the channels the RPC server hands
// the serialized package to). A caller builds a label, usually empty or with a channel or a
// channel set chosen; the remote invocation completes it from the called method's role; the
// channel hub's write event asks IsDestination for every joined channel.
//
// A label is a plain value used by one thread at a time. Its channel set is borrowed from the
// process-wide pool (LabelBitArrayPool.h) for the label's lifetime. Transaction ids are no
// part of a label: callers draw them with CreateTransactionId and pass them as arguments.
//
// The static path functions work on "/"-separated object paths; directories end with "/".

#include "mem/BitArray.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TransportProperties.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/ConnectorBehaviour.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {

class IExternizable;
class MethodInfo;

class AddressLabel {
public:
    // Role flags of the called method.
    enum RoleFlags : int32_t { EVENT = 1, REQUEST = 2, RESPONSE = 4, BROADCAST = 8, PRIVATE = 0x10 };
    // Channel values: every channel, and none.
    static constexpr int32_t cAllChannels = -1;
    static constexpr int32_t cNoChannel = -2;
    // 1 leaves out the channel of the call being handled on this thread; other values nothing.
    enum ADRESS_MODIFIER : int32_t { NO_MODIFIER = 0, EXCLUDE_CALLER_CHANNEL = 1 };

    AddressLabel() = default;
    explicit AddressLabel(ConnectorBehaviour filter);
    explicit AddressLabel(int32_t destination);
    AddressLabel(int32_t destination, ConnectorBehaviour filter);
    explicit AddressLabel(ADRESS_MODIFIER modifier);
    // The channels of one row of `channels`.
    AddressLabel(const hx::StatBitArray& channels, unsigned row);
    AddressLabel(const hx::StatBitArray& channels, ConnectorBehaviour filter);
    AddressLabel(const hx::StatBitArray& channels, ADRESS_MODIFIER modifier, unsigned row);
    // A call of `method` on the object at `path`, to every channel.
    AddressLabel(const std::string& path, const std::string& method, bool isStatic = false);
    AddressLabel(ConnectorBehaviour filter, const std::string& path, const std::string& method, bool isStatic);
    AddressLabel(int32_t destination, const std::string& path, const std::string& method, bool isStatic);
    AddressLabel(int32_t destination, const std::string& path);

    // Copies the call and its destinations; transport properties and package start empty.
    AddressLabel(const AddressLabel& other);
    // Copies the call, its destinations and the transport properties; the package stays.
    AddressLabel& operator=(const AddressLabel& other);
    ~AddressLabel();

    // Re-initialises a label without channel set to the channels of one row of `channels`,
    // role broadcast, no single destination, no exclusion, every behaviour; path, method,
    // transport properties and package stay.
    void init(const hx::StatBitArray& channels, unsigned row);

    int32_t getRoleFlags() const { return mRoleFlags; }
    void setRoleFlags(int32_t flags) { mRoleFlags = flags; }
    const SmartPtr<TransportProperties>& getTransportProperties() const { return mTransportProperties; }
    void setTransportProperties(const SmartPtr<TransportProperties>& properties) { mTransportProperties = properties; }
    const std::string& path() const { return mPath; }
    void setPath(const std::string& path) { mPath = path; }
    const std::string& method() const { return mMethod; }
    void setMethod(const std::string& method) { mMethod = method; }
    bool isStatic() const { return mIsStatic; }
    void setStatic(bool isStatic) { mIsStatic = isStatic; }
    // The package made for this call, once the RPC server has serialized it.
    const SmartPtr<SerialScatterGather>& getPackage() const { return mPackage; }
    void setPackage(const SmartPtr<SerialScatterGather>& package) { mPackage = package; }

    void filterChannels(ConnectorBehaviour filter) { mChannelFilter = filter; }
    ConnectorBehaviour getChannelFilter() const { return mChannelFilter; }
    void ExcludeChannel(int32_t channel) { mExcludedChannel = channel; }
    int32_t getExcludedChannel() const { return mExcludedChannel; }
    void SetDestination(int32_t channel) { mSingleDestination = channel; }
    // The single destination as set, excluded or not.
    int32_t getSingleDestination() const { return mSingleDestination; }
    // Replaces the channel set by a pool copy of one row of `channels`.
    void setMultiCastAddress(const hx::StatBitArray& channels, unsigned row);
    // Gives the channel set back: the label then names no channel set.
    void clearMultiCastAddress();

    // Completes the label for a call of `method` (looked up by the label's method name when
    // null) on `target`: role and transport properties from the method, the destinations the
    // caller left open from the role. False when the call has no destination (AddressCompletion.cpp).
    bool FinishAddressLabel(const IExternizable* target, const MethodInfo* method);
    bool InitializeDestinations(const IExternizable* target, const MethodInfo* method);
    // Fills in the method's name and, when the label has none, the target's path; the method's
    // record, or null (IExternizable.h).
    template <class Method>
    static const MethodInfo* AddMethod(AddressLabel& label, Method method, const IExternizable* target);

    bool IsDestination(int32_t channel) const;
    // cNoChannel when the single destination is the excluded channel.
    int32_t GetSingleCastAddress() const;
    // The channel set without the excluded channel's bit, null when there is none.
    hx::StatBitArray* GetMultiCastAddress() const;

    // 1 first, never 0xFFFFFFFF; 0 once after wrapping. Any thread.
    static unsigned CreateTransactionId();
    // The first of n consecutive ids of a separate counter. Any thread.
    static unsigned CreateTransactionIdBlock(unsigned n);
    // The step of CreateTransactionId on a given counter.
    static unsigned NextTransactionId(std::atomic<uint32_t>& counter);

    // directory = the path up to and including its last "/", name = the rest.
    static void SplitPath(std::string& directory, std::string& name, const std::string& path);
    static std::string MergePath(const std::string& directory, const std::string& name);
    // The non-empty elements in reverse order, each followed by "/": "a/b/c" gives "c/b/a/".
    static std::string FlipPath(const std::string& path);
    // Drops the element repeated on both sides of `marker`: "x/y/~/y/z" with "~/" gives
    // "x/y/z/". Empty when the path is empty or holds no marker.
    static std::string NormalizePath(const std::string& path, const std::string& marker);
    // The path without `prefix` when it starts with it and holds a "/".
    static std::string CutPrefixPathSegment(const std::string& prefix, const std::string& path);
    // The path after its first "/", unchanged without one.
    static std::string CutPrefixPathSegment(const std::string& path);
    // The path up to and including its first "/", empty without one.
    static std::string GetFirstPathSegment(const std::string& path);
    // Where `segments` stands in `path` as whole segments (at the start or right after a "/"),
    // searched from `from` on; npos when nowhere. So server "b/" is not found in "x/ab/".
    static size_t FindSegments(const std::string& path, const std::string& segments, size_t from = 0);
    // Whether `path` ends with `segments` as whole segments; an empty `segments` ends every path.
    static bool EndsWithSegments(const std::string& path, const std::string& segments);
    // Empty, or a directory (ends with "/") without a forbidden character.
    static bool IsValidLocation(const std::string& location);
    static bool IsValidPath(const std::string& path);
    // Not empty, no forbidden character and no "/".
    static bool IsValidName(const std::string& name);

    // "single dest.: 4, excluded: -2, p/::m", or the first word of the channel set in hex.
    friend std::ostream& operator<<(std::ostream& out, const AddressLabel& label);

private:
    void copyDestinations(const AddressLabel& other);
    void takeRow(const hx::StatBitArray& channels, unsigned row);

    int32_t mRoleFlags = BROADCAST;
    SmartPtr<TransportProperties> mTransportProperties;
    std::string mPath;
    std::string mMethod;
    bool mIsStatic = false;
    SmartPtr<SerialScatterGather> mPackage;
    int32_t mSingleDestination = cNoChannel;
    int32_t mExcludedChannel = cNoChannel;
    ConnectorBehaviour mChannelFilter = ALL_CONNECTORS;
    hx::StatBitArray* mMultiCast = nullptr;
};

// Characters no path may hold: & | < > and backslash; names also no "/".
extern const char* const gPrivateForbiddenInAddr;
extern const char* const gPublicForbiddenInAddr;

} // namespace sl
