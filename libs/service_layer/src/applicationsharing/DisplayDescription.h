#pragma once
// The process-wide description of the local computer's monitors: one rectangle per active
// display in global display coordinates (left or top negative for monitors left of or above
// the main one), the main display first, their union and their bounding box. It follows the
// system's rearrangements by itself; GetMonitorSettingsChangedEvent fires after every real
// change. Made on the first request through GetDynamicSingletonPtr() and kept for the life of
// the process.

#include "applicationsharing/DisplaySource.h"
#include "delegate/Signals.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "manager.h"

#include <iosfwd>
#include <memory>

namespace service {

class DisplayDescriptionImpl;

class DisplayDescription : public hx::ISingleton<DisplayDescription> {
public:
    // The displays of the GUI application.
    DisplayDescription();
    explicit DisplayDescription(std::unique_ptr<DisplaySource> source);
    ~DisplayDescription() override;
    DisplayDescription(const DisplayDescription&) = delete;
    DisplayDescription& operator=(const DisplayDescription&) = delete;

    unsigned GetNumberDisplays() const;
    // (0, 0, 0, 0) for an index at or past the count.
    hx::Rect GetDisplayRect(unsigned index) const;
    hx::Rect GetMainDisplay() const;
    // Displays are told apart by their index on this platform.
    unsigned GetMainDisplayId() const { return 0; }
    unsigned GetDisplayHandle(unsigned) const { return 0; }
    // The union of all monitors, replacing what the region held.
    void GetVirtualDisplayRgn(hx::Region& region) const;
    hx::Rect GetVirtualMonitor() const;
    // Nothing to do: the list follows the system's notices by itself.
    void refresh() {}
    hx::delegate::signal0<void>& GetMonitorSettingsChangedEvent();

    friend std::ostream& operator<<(std::ostream& out, const DisplayDescription& description);

private:
    std::unique_ptr<DisplayDescriptionImpl> mImpl;
};

std::ostream& operator<<(std::ostream& out, const DisplayDescription& description);

} // namespace service
