#pragma once
// The monitor list itself: one rectangle per active display, the main display first, at most
// 32, rebuilt on every notice of the display source and announced only when it really changed
// (systems notify several times for one rearrangement). Readers on any thread and the notices
// meet under one recursive lock, which the announcement holds too, so a receiver on the
// notifying thread may read the list again.

#include "applicationsharing/DisplaySource.h"
#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "threading/Locks.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace service {

class DisplayDescriptionImpl {
public:
    static constexpr size_t cMaxDisplays = 32;

    // Builds the list, then follows the source's notices.
    explicit DisplayDescriptionImpl(std::unique_ptr<DisplaySource> source);
    virtual ~DisplayDescriptionImpl();
    DisplayDescriptionImpl(const DisplayDescriptionImpl&) = delete;
    DisplayDescriptionImpl& operator=(const DisplayDescriptionImpl&) = delete;

    unsigned GetNumberDisplays() const;
    // (0, 0, 0, 0) for an index at or past the count.
    hx::Rect GetDisplayRect(unsigned index) const;
    hx::Rect GetMainDisplay() const;
    // The union of all monitors.
    void GetVirtualDisplayRgn(hx::Region& region) const;
    // The bounding box of all monitors, empty ones included.
    hx::Rect GetVirtualMonitor() const;
    hx::delegate::signal0<void>& GetMonitorSettingsChangedEvent() { return mChanged; }
    // "Display Description: [" then every rectangle followed by ",", then "]".
    void print(std::ostream& out) const;

    // Asks the source again; stores and announces the list only when it differs.
    void UpdateMonitors();

private:
    std::vector<hx::Rect> askSource() const;

    mutable hx::threading::Lockable mLock;
    std::vector<hx::Rect> mMonitors;
    hx::delegate::signal0<void> mChanged;
    // Last, so that its notices stop before the rest goes.
    std::unique_ptr<DisplaySource> mSource;
};

} // namespace service
