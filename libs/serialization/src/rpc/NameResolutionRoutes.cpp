// The name resolution's routes: per channel the routes from the neighbour toward root nodes,
// their updates, the granted channels, the channel to the nearest root and the path queries.

#include "rpc/NameResolution.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"

#include <algorithm>
#include <limits>

namespace sl {

namespace {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

size_t hops(const std::string& path)
{
    return static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
}

} // namespace

// Channel descriptions -----------------------------------------------------------------------------

std::pair<NameResolution::ChannelDescription::Routes::iterator, NameResolution::ChannelDescription::Routes::iterator>
NameResolution::ChannelDescription::SelectRoutes(const std::string& prefix)
{
    return {mRoutes.lower_bound(prefix), mRoutes.upper_bound(prefix + "~")};
}

bool NameResolution::ChannelDescription::addRoute(Routes& routes, const std::string& route, bool toRoot)
{
    const auto same = routes.equal_range(route);
    for (auto it = same.first; it != same.second; ++it)
        if (it->second == toRoot)
            return false;
    routes.insert({route, toRoot});
    return true;
}

void NameResolution::ChannelDescription::UpdateShortestRootPath()
{
    std::string shortest = mIsRoot ? mName : std::string();
    size_t best = std::numeric_limits<uint32_t>::max();
    for (const auto& route : mRoutes) {
        if (!route.second)
            continue;
        const size_t count = hops(route.first);
        if (count < best) {
            best = count;
            shortest = mName + route.first;
        }
    }
    mShortestRootPath = shortest;
}

std::pair<std::string, bool> NameResolution::ChannelDescription::RetrieveConnectionTo(const std::string& target,
                                                                                      bool rootsOnly) const
{
    // A path leads to the target only when it ends with the target's whole segments: a route
    // to "AR/" does not lead to "R/".
    if (!mShortestRootPath.empty() && AddressLabel::EndsWithSegments(mShortestRootPath, target))
        return {mShortestRootPath, true};
    if ((!rootsOnly || mIsRoot) && mName == target)
        return {mName, mIsRoot};
    for (const auto& route : mRoutes)
        if ((!rootsOnly || route.second) && AddressLabel::EndsWithSegments(route.first, target))
            return {mName + route.first, route.second};
    return {std::string(), false};
}

std::string NameResolution::ChannelDescription::retrievePath2NearestRootNode(const std::string& node) const
{
    const size_t at = AddressLabel::FindSegments(mShortestRootPath, node);
    return at == std::string::npos ? std::string() : mShortestRootPath.substr(at + node.size());
}

void NameResolution::ChannelDescription::reset()
{
    mOwnRegistration = cUnanswered;
    mPeerRegistration = cUnanswered;
    mName.clear();
    mShortestRootPath.clear();
    mIsRoot = false;
    mChannel = -2;
    mTimeOffsetMs = 0;
    mPingMs = 0;
}

// Granted channels ---------------------------------------------------------------------------------

void NameResolution::setGranted(int channel, bool granted)
{
    if (channel < 0)
        return;
    if (mGrantedChannels.width() <= channel || mGrantedChannels.height() < 1)
        mGrantedChannels.Resize(hx::Point(channel + 1, 1));
    if (granted)
        mGrantedChannels.Set(static_cast<uint32_t>(channel), 0u);
    else
        mGrantedChannels.Reset(static_cast<uint32_t>(channel), 0u);
}

bool NameResolution::isGrantedBit(int channel) const
{
    return channel >= 0 && channel < mGrantedChannels.width() && mGrantedChannels.height() > 0 &&
           mGrantedChannels.IsSet(channel, 0);
}

// Route updates ------------------------------------------------------------------------------------

void NameResolution::sendRouteUpdate(const AddressLabel& to, const std::vector<std::string>& removed,
                                     const RouteList& added)
{
    remoteInvoke(to, &NameResolution::OnUpdateRouteEvent, removed, added);
}

NameResolution::RouteList NameResolution::collectRootRoutes() const
{
    RouteList routes;
    for (const auto& entry : mChannelsById) {
        const ChannelDescription& other = *entry.second;
        if (other.mShortestRootPath.empty())
            continue;
        routes.emplace_back(other.mShortestRootPath, true);
        for (const auto& route : other.mRoutes)
            if (route.second && other.mName + route.first != other.mShortestRootPath)
                routes.emplace_back(other.mName + route.first, true);
    }
    return routes;
}

void NameResolution::OnChangedChannel(const DescriptionPtr& description)
{
    const int channel = description->mChannel;
    bool granted;
    {
        WriteHold hold(*this);
        granted = description->isGranted();
        if (!mIsRootNode) {
            if (!granted) {
                setGranted(channel, false);
                if (description == mDefaultRootPath) {
                    setDefaultRootPath(DescriptionPtr());
                    UpdateShortestRootPath();
                }
            } else {
                description->UpdateShortestRootPath();
                if (!isGrantedBit(channel)) {
                    const RouteList routes =
                        description->mShortestRootPath.empty() ? collectRootRoutes() : RouteList();
                    if (!mNoRoutePropagation && !routes.empty())
                        sendRouteUpdate(toChannel(channel), std::vector<std::string>(routes.size()), routes);
                    setGranted(channel, true);
                }
                if (description == mDefaultRootPath) {
                    UpdateShortestRootPath();
                } else if (!description->mShortestRootPath.empty() &&
                           (!mDefaultRootPath ||
                            hops(mDefaultRootPath->mShortestRootPath) > hops(description->mShortestRootPath))) {
                    setDefaultRootPath(description);
                }
            }
        }
    }
    mChangedRouteSignal(channel, granted);
}

void NameResolution::OnUpdateRouteEvent(const std::vector<std::string>& removed, const RouteList& added)
{
    const int channel = SerializationContext::GetCallerChannel();
    if (removed.size() != added.size()) {
        hx::FullLog(hx::LogError) << "ignored an OnUpdateRouteEvent with " << removed.size() << " removed and "
                                  << added.size() << " added routes from channel " << channel;
        return;
    }
    for (size_t i = 0; i < removed.size(); ++i) {
        if ((!removed[i].empty() && !isValidNodePath(removed[i], false)) ||
            (!added[i].first.empty() && !isValidNodePath(added[i].first, false))) {
            hx::FullLog(hx::LogError) << "ignored an OnUpdateRouteEvent with an invalid route from channel " << channel;
            return;
        }
    }
    WriteHold hold(*this);
    const DescriptionPtr description = getChannelDescr(channel);
    if (!description) {
        // A fixed line: a log reader finds the record at the same place whatever this file's layout.
        constexpr int kUnsynchronizedLine = 713;
        hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/NameResolution", kUnsynchronizedLine)
            << "received an OnUpdateRouteEvent for unsynchronized channel " << channel;
        return;
    }
    const bool hadRootPath = !description->mShortestRootPath.empty();
    // An update that would take the channel past its limit is undone whole.
    const ChannelDescription::Routes before = description->mRoutes;
    ChannelDescription::Routes& routes = description->mRoutes;
    std::vector<std::string> forwardedRemoved;
    RouteList forwardedAdded;
    for (size_t i = removed.size(); i-- > 0;) {
        const std::string& old = removed[i];
        const std::string& route = added[i].first;
        const bool flag = added[i].second;
        // A route that is there already, a prefix no route begins with and a pair of two empty
        // names change nothing, and are not passed on.
        bool changed = false;
        if (old.empty()) {
            changed = !route.empty() && ChannelDescription::addRoute(routes, route, flag);
        } else {
            const auto range = description->SelectRoutes(old);
            std::vector<std::string> rests;
            for (auto it = range.first; it != range.second; ++it)
                rests.push_back(it->first.substr(old.size()));
            changed = !rests.empty();
            routes.erase(range.first, range.second);
            if (!route.empty())
                for (const std::string& rest : rests)
                    ChannelDescription::addRoute(routes, route + rest, flag);
        }
        if (routes.size() > cMaxRoutesPerChannel)
            break;
        if (!changed)
            continue;
        forwardedRemoved.push_back(old.empty() ? std::string() : description->mName + old);
        if (!route.empty() && flag)
            forwardedAdded.emplace_back(description->mName + route, true);
        else
            forwardedAdded.emplace_back(std::string(), false);
    }
    if (routes.size() > cMaxRoutesPerChannel) {
        hx::FullLog(hx::LogError) << "ignored an OnUpdateRouteEvent that would give channel " << channel << " "
                                  << routes.size() << " routes";
        routes = before;
        return;
    }
    OnChangedChannel(description);
    if (!mIsRootNode && !mNoRoutePropagation && !forwardedRemoved.empty()
        && (hadRootPath || !description->mShortestRootPath.empty()))
        sendRouteUpdate(toGrantedChannelsExcept(channel), forwardedRemoved, forwardedAdded);
}

void NameResolution::OnRemovingChannel(int channel)
{
    bool sendUpdate = false;
    std::vector<std::string> removed;
    AddressLabel others;
    {
        WriteHold hold(*this);
        setGranted(channel, false);
        const auto found = mChannelsById.find(channel);
        if (found != mChannelsById.end()) {
            const DescriptionPtr description = found->second;
            if (!mNoRoutePropagation && !description->mShortestRootPath.empty()) {
                sendUpdate = true;
                removed.push_back(description->mName);
                others = AddressLabel(mGrantedChannels, 0);
                others.filterChannels(cChannelFilter);
            }
            eraseByName(description);
            description->reset();
            mChannelsById.erase(found);
        }
    }
    if (sendUpdate)
        sendRouteUpdate(others, removed, RouteList{{std::string(), false}});
    UpdateShortestRootPath();
}

// The nearest root -----------------------------------------------------------------------------------

void NameResolution::UpdateShortestRootPath()
{
    if (mIsRootNode)
        return;
    WriteHold hold(*this);
    size_t best = std::numeric_limits<uint32_t>::max();
    if (mDefaultRootPath) {
        if (mDefaultRootPath->mShortestRootPath.empty()) {
            setDefaultRootPath(DescriptionPtr());
        } else {
            best = hops(mDefaultRootPath->mShortestRootPath);
            if (best == 1)
                return;
        }
    }
    for (const auto& entry : mChannelsById) {
        const std::string& path = entry.second->mShortestRootPath;
        if (!path.empty() && hops(path) < best) {
            setDefaultRootPath(entry.second);
            best = hops(path);
        }
    }
}

void NameResolution::setDefaultRootPath(const DescriptionPtr& path)
{
    {
        WriteHold hold(*this);
        if (path == mDefaultRootPath)
            return;
        mDefaultRootPath = path;
    }
    mUpdateRootServerSignal(this);
}

// Queries ------------------------------------------------------------------------------------------

int NameResolution::ResolveChannel(const std::string& path) const
{
    ReadHold hold(*this);
    const std::string first = AddressLabel::GetFirstPathSegment(path);
    if (first.empty() || first == mNetworkAddress)
        return -3;
    const auto range = mChannelsByName.equal_range(first);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->mPeerRegistration == hx::NoError)
            return it->second->mChannel;
    return -2;
}

std::string NameResolution::ResolveChannel(int channel) const
{
    ReadHold hold(*this);
    const DescriptionPtr description = getChannelDescr(channel);
    return description && description->isGranted() ? description->mName : std::string();
}

bool NameResolution::isChannelGranted(int channel) const
{
    ReadHold hold(*this);
    const DescriptionPtr description = getChannelDescr(channel);
    return description && description->isGranted();
}

std::string NameResolution::getRootRpcServerNetworkAddress() const
{
    ReadHold hold(*this);
    return mDefaultRootPath ? mDefaultRootPath->mShortestRootPath : std::string();
}

std::string NameResolution::getRootRpcServerName() const
{
    ReadHold hold(*this);
    if (!mDefaultRootPath)
        return std::string();
    if (mDefaultRootPath->mRoutes.empty())
        return mDefaultRootPath->mIsRoot ? mDefaultRootPath->mName : std::string();
    return mDefaultRootPath->mRoutes.begin()->first;
}

NameResolution::DescriptionPtr NameResolution::getChannelDescr(int channel) const
{
    ReadHold hold(*this);
    const auto found = mChannelsById.find(channel);
    return found == mChannelsById.end() ? DescriptionPtr() : found->second;
}

std::string NameResolution::retrievePath2NearestRootNode(const std::string& node) const
{
    ReadHold hold(*this);
    std::string best;
    for (const auto& entry : mChannelsByName) {
        const std::string rest = entry.second->retrievePath2NearestRootNode(node);
        if (!rest.empty() && (best.empty() || hops(rest) < hops(best)))
            best = rest;
    }
    return best;
}

std::string NameResolution::FindRootNode(const std::string& target) const
{
    ReadHold hold(*this);
    for (const auto& entry : mChannelsByName) {
        const std::string path = entry.second->RetrieveConnectionTo(target, true).first;
        if (!path.empty())
            return path;
    }
    return std::string();
}

} // namespace sl
