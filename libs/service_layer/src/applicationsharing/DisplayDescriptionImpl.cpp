#include "applicationsharing/DisplayDescriptionImpl.h"

#include "applicationsharing/SingleWindowList.h"
#include "log/FullLog.h"

#include <algorithm>
#include <ostream>

namespace service {

namespace {

// Two empty rectangles are the same monitor wherever they lie.
bool sameMonitor(const hx::Rect& a, const hx::Rect& b) { return (a.isEmpty() && b.isEmpty()) || a == b; }

bool sameMonitors(const std::vector<hx::Rect>& a, const std::vector<hx::Rect>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameMonitor);
}

} // namespace

DisplayDescriptionImpl::DisplayDescriptionImpl(std::unique_ptr<DisplaySource> source) : mSource(std::move(source))
{
    UpdateMonitors();
    if (const int error = mSource->watch([this] { DisplayReconfigurationCallBack(0, 0, this); }))
        hx::FullLog(hx::LogError) << "CGDisplayRegisterReconfigurationCallback returned error " << error;
}

DisplayDescriptionImpl::~DisplayDescriptionImpl() = default;

std::vector<hx::Rect> DisplayDescriptionImpl::askSource() const
{
    const DisplayQuery query = mSource->activeDisplays();
    if (query.error != 0 || query.displays.empty()) {
        if (query.error != 0)
            hx::FullLog(hx::LogError) << "CGGetActiveDisplayList returned error " << query.error;
        else
            hx::FullLog(hx::LogError) << "CGGetActiveDisplayList returned 0 displays";
        return {hx::Rect(mSource->mainDisplay())};
    }
    const size_t count = std::min(query.displays.size(), cMaxDisplays);
    std::vector<hx::Rect> monitors;
    for (size_t i = 0; i < count; ++i)
        monitors.emplace_back(query.displays[i]);
    return monitors;
}

void DisplayDescriptionImpl::UpdateMonitors()
{
    hx::threading::LockableGuard guard(&mLock);
    std::vector<hx::Rect> monitors = askSource();
    if (sameMonitors(monitors, mMonitors))
        return;
    mMonitors = std::move(monitors);
    mChanged();
}

unsigned DisplayDescriptionImpl::GetNumberDisplays() const
{
    hx::threading::LockableGuard guard(&mLock);
    return static_cast<unsigned>(mMonitors.size());
}

hx::Rect DisplayDescriptionImpl::GetDisplayRect(unsigned index) const
{
    hx::threading::LockableGuard guard(&mLock);
    return index < mMonitors.size() ? mMonitors[index] : hx::Rect();
}

hx::Rect DisplayDescriptionImpl::GetMainDisplay() const { return GetDisplayRect(0); }

void DisplayDescriptionImpl::GetVirtualDisplayRgn(hx::Region& region) const
{
    hx::threading::LockableGuard guard(&mLock);
    region.Clear();
    for (const hx::Rect& monitor : mMonitors)
        region.AddRect(monitor);
}

hx::Rect DisplayDescriptionImpl::GetVirtualMonitor() const
{
    hx::threading::LockableGuard guard(&mLock);
    if (mMonitors.empty())
        return hx::Rect();
    hx::Rect box = mMonitors.front();
    for (const hx::Rect& monitor : mMonitors) {
        box.left = std::min(box.left, monitor.left);
        box.top = std::min(box.top, monitor.top);
        box.right = std::max(box.right, monitor.right);
        box.bottom = std::max(box.bottom, monitor.bottom);
    }
    return box;
}

void DisplayDescriptionImpl::print(std::ostream& out) const
{
    hx::threading::LockableGuard guard(&mLock);
    out << "Display Description: [";
    for (const hx::Rect& monitor : mMonitors)
        out << monitor << ",";
    out << "]";
}

} // namespace service
