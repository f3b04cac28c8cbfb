// The name resolution: names, registration with the neighbours, the remote methods, and
// the neighbours' clock offsets. Routes: NameResolutionRoutes.cpp.

#include "rpc/NameResolution.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "rpc/RPC_Server.h"
#include "threading/Locks.h"
#include "time/Clock.h"
#include "time/DateTime.h"
#include "unix/basic_service_unix.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

std::string nowText()
{
    return hx::time::DateTime::Current().ToISO8601_w_MS(true);
}

unsigned long processId()
{
    static const unsigned long id = static_cast<unsigned long>(hx::threading::GetCurrentProcessID());
    return id;
}

} // namespace

const std::string NameResolution::cNameResolutionDefaultName = "NameResolution";
const std::string NameResolution::cDefaultServerName = "DefaultRpcServerName";

void NameResolution::describe(ClassDescription<NameResolution>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.method<&NameResolution::OnRegistrationEvent>("OnRegistrationEvent", AddressLabel::EVENT);
    c.method<&NameResolution::OnRegistrationResponse>("OnRegistrationResponse", AddressLabel::RESPONSE);
    c.method<&NameResolution::OnUpdateRouteEvent>("OnUpdateRouteEvent", AddressLabel::EVENT);
    c.method<&NameResolution::OnMissingDestinationResponse>("OnMissingDestinationResponse", AddressLabel::RESPONSE);
    c.method<&NameResolution::SubscribeRequest>("SubscribeRequest", AddressLabel::REQUEST);
    c.method<&NameResolution::timingRequest>("timingRequest", AddressLabel::REQUEST);
    c.method<&NameResolution::onTimingResponse>("onTimingResponse", AddressLabel::RESPONSE);
}

// Construction ---------------------------------------------------------------------------------

NameResolution::NameResolution(bool isRootNode, const std::string& name, bool noRoutePropagation)
    : IExternizable(hx::Empty())
{
    init(isRootNode, name, noRoutePropagation);
}

NameResolution::NameResolution(bool isRootNode, bool noRoutePropagation) : IExternizable(hx::Empty())
{
    init(isRootNode, getHostName(), noRoutePropagation);
}

NameResolution::NameResolution() : NameResolution(false, false) {}

NameResolution::~NameResolution()
{
    hx::delegate::CallBack::disconnect_all();
}

void NameResolution::init(bool isRootNode, const std::string& name, bool noRoutePropagation)
{
    mIsRootNode = isRootNode;
    mNoRoutePropagation = noRoutePropagation;
    mServerName = name.empty() ? cDefaultServerName : name;
    mNetworkAddress = mServerName + "/";
    setZozPathElements(cNameResolutionDefaultName);
    subscribeChannelEvents(true);
}

// Names ------------------------------------------------------------------------------------------

std::string NameResolution::getNewObjName(const char* prefix)
{
    static std::mutex generator;
    static std::map<std::string, long> counters;
    long number;
    {
        std::lock_guard<std::mutex> lock(generator);
        number = counters[prefix]++;
    }
    char name[64];
    std::snprintf(name, sizeof name - 1, "%s%lx_%lx", prefix, processId(), static_cast<unsigned long>(number));
    name[sizeof name - 2] = '\0';
    return name;
}

std::string NameResolution::getHostName()
{
    static const std::string name = createHostName();
    return name;
}

std::string NameResolution::createHostName()
{
    return createHostName(hx::basic_service::GetHostName(), processId());
}

std::string NameResolution::createHostName(const std::string& host, unsigned long id)
{
    std::string cleaned = host;
    for (char& c : cleaned)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
            c = '_';
    char name[256];
    std::snprintf(name, sizeof name - 1, "%s_%lx", cleaned.c_str(), id);
    name[sizeof name - 2] = '\0';
    return name;
}

bool NameResolution::isValidNodePath(const std::string& path, bool oneSegment)
{
    if (path.empty() || path.back() != '/' || path.find('~') != std::string::npos)
        return false;
    size_t segments = 0;
    for (size_t begin = 0; begin < path.size(); ++segments) {
        const size_t end = path.find('/', begin);
        if (!AddressLabel::IsValidName(path.substr(begin, end - begin)))
            return false;
        begin = end + 1;
    }
    return !oneSegment || segments == 1;
}

std::string NameResolution::getNetworkAddress() const
{
    ReadHold hold(*this);
    return mNetworkAddress;
}

// Attachment and channel hooks -------------------------------------------------------------------

void NameResolution::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    {
        WriteHold hold(*this);
        mObjectRepository = server ? server->getObjectRepository() : nullptr;
    }
    IExternizable::onRPC_ServerAdded(server);
}

void NameResolution::onRPC_ServerRemoving()
{
    IExternizable::onRPC_ServerRemoving();
    WriteHold hold(*this);
    mObjectRepository = nullptr;
}

void NameResolution::onAddedSinkConnector(int channel)
{
    IExternizable::onAddedSinkConnector(channel);
    sendRegistrationEvent(channel, false);
    requestTiming(channel);
}

void NameResolution::onRemovedSinkConnector(int channel)
{
    IExternizable::onRemovedSinkConnector(channel);
    OnRemovingChannel(channel);
}

AddressLabel NameResolution::toChannel(int channel) const
{
    return AddressLabel(channel, cChannelFilter);
}

AddressLabel NameResolution::toGrantedChannelsExcept(int) const
{
    AddressLabel label(mGrantedChannels, AddressLabel::EXCLUDE_CALLER_CHANNEL, 0);
    label.filterChannels(cChannelFilter);
    return label;
}

// Registration -----------------------------------------------------------------------------------

void NameResolution::sendRegistrationEvent(int channel, bool isRoot)
{
    remoteInvoke(toChannel(channel), &NameResolution::OnRegistrationEvent, getNetworkAddress(), isRoot);
}

NameResolution::DescriptionPtr NameResolution::createDescription(int channel, const std::string& name, bool isRoot)
{
    DescriptionPtr description(new ChannelDescription(channel));
    description->mName = name;
    description->mIsRoot = isRoot;
    mChannelsById[channel] = description;
    mChannelsByName.insert({name, description});
    return description;
}

void NameResolution::eraseByName(const DescriptionPtr& description)
{
    const auto range = mChannelsByName.equal_range(description->mName);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == description) {
            mChannelsByName.erase(it);
            return;
        }
    }
}

void NameResolution::OnRegistrationEvent(const std::string& name, bool isRoot)
{
    const int channel = SerializationContext::GetCallerChannel();
    hx::ErrorID result = hx::NoError;
    DescriptionPtr description;
    bool wasGranted = false;
    bool changed = false;
    std::vector<std::string> removed;
    AddressLabel others;
    {
        WriteHold hold(*this);
        const auto taken = mChannelsByName.find(name);
        if (!isValidNodePath(name, true)) {
            result = hx::sl_DataContentError;
        } else if (taken != mChannelsByName.end() && taken->second->mChannel != channel) {
            result = hx::sl_RpcServerNameAlreadyInUse;
        } else {
            const auto found = mChannelsById.find(channel);
            if (found == mChannelsById.end()) {
                description = createDescription(channel, name, isRoot);
                removed.emplace_back();
                changed = true;
            } else {
                description = found->second;
                wasGranted = description->isGranted();
                if (description->mName != name || description->mIsRoot != isRoot) {
                    eraseByName(description);
                    removed.push_back(description->mIsRoot ? description->mName : std::string());
                    description->mName = name;
                    description->mIsRoot = isRoot;
                    mChannelsByName.insert({name, description});
                    changed = true;
                }
            }
            description->mPeerRegistration = hx::NoError;
            description->mShortestRootPath = isRoot ? name : std::string();
            others = toGrantedChannelsExcept(channel);
        }
    }
    if (!mIsRootNode && !mNoRoutePropagation && changed && isRoot) {
        const RouteList added{{name, true}};
        sendRouteUpdate(others, removed, added);
    }
    remoteInvoke(toChannel(channel), &NameResolution::OnRegistrationResponse, name, result);
    if (mIsRootNode && description && !wasGranted && description->isGranted())
        sendRegistrationEvent(channel, true);
    if (result == hx::NoError && description)
        OnChangedChannel(description);
}

void NameResolution::OnRegistrationResponse(const std::string& name, hx::ErrorID result)
{
    const int channel = SerializationContext::GetCallerChannel();
    DescriptionPtr description;
    bool wasGranted;
    {
        WriteHold hold(*this);
        if (name != mNetworkAddress)
            return;
        const auto found = mChannelsById.find(channel);
        description = found != mChannelsById.end() ? found->second : createDescription(channel, std::string(), false);
        wasGranted = description->isGranted();
        description->mOwnRegistration = result;
        if (!mIsRootNode && result != hx::NoError) {
            mRenameCounter += hx::time::time_qs() % 255;
            char counter[24];
            std::snprintf(counter, sizeof counter, "%llx", static_cast<unsigned long long>(mRenameCounter));
            mNetworkAddress = mServerName + "_" + counter + "/";
        }
    }
    if (mIsRootNode) {
        if (!wasGranted && description->isGranted())
            sendRegistrationEvent(channel, true);
        return;
    }
    if (result == hx::NoError)
        OnChangedChannel(description);
    else
        sendRegistrationEvent(AddressLabel::cAllChannels, false);
}

// Clock offset and round trip ----------------------------------------------------------------------

void NameResolution::requestTiming(int channel)
{
    remoteInvoke(toChannel(channel), &NameResolution::timingRequest, std::vector<std::string>{nowText()});
}

void NameResolution::timingRequest(const std::vector<std::string>& times)
{
    std::vector<std::string> answer = times;
    answer.push_back(nowText());
    remoteInvoke(toChannel(SerializationContext::GetCallerChannel()), &NameResolution::onTimingResponse, answer);
}

int64_t NameResolution::msFromISO8601(const std::string& text)
{
    bool ok = false;
    const hx::time::DateTime time = hx::time::DateTime::FromISO8601(text, ok);
    return time.seconds * 1000 + time.milliseconds;
}

void NameResolution::onTimingResponse(const std::vector<std::string>& times)
{
    // An empty or unreadable list changes nothing.
    if (times.empty())
        return;
    bool firstOk = false, lastOk = false;
    const hx::time::DateTime first = hx::time::DateTime::FromISO8601(times.front(), firstOk);
    const hx::time::DateTime last = hx::time::DateTime::FromISO8601(times.back(), lastOk);
    if (!firstOk || !lastOk)
        return;
    const int64_t sent = first.seconds * 1000 + first.milliseconds;
    const int64_t answered = last.seconds * 1000 + last.milliseconds;
    const hx::time::DateTime current = hx::time::DateTime::Current();
    const int64_t now = current.seconds * 1000 + current.milliseconds;
    WriteHold hold(*this);
    const auto found = mChannelsById.find(SerializationContext::GetCallerChannel());
    if (found == mChannelsById.end())
        return;
    const uint64_t midpoint = (static_cast<uint64_t>(now) + static_cast<uint64_t>(sent)) >> 1;
    found->second->mTimeOffsetMs = static_cast<int32_t>(static_cast<int64_t>(midpoint) - answered);
    found->second->mPingMs = static_cast<int32_t>(now - sent);
}

int NameResolution::getNeighborTimeOffsetMs(int channel) const
{
    ReadHold hold(*this);
    const auto found = mChannelsById.find(channel);
    return found == mChannelsById.end() ? 0 : found->second->mTimeOffsetMs;
}

int NameResolution::getNeighborPingMs(int channel) const
{
    ReadHold hold(*this);
    const auto found = mChannelsById.find(channel);
    return found == mChannelsById.end() ? 0 : found->second->mPingMs;
}

} // namespace sl
