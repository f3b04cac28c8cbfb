#pragma once
// A window's place in one layer of the window manager (relay, painting or recording) and its
// link to that layer's change collector. Windows report through it what must be repainted or
// re-sent and when their shape or place changed; the layer takes the collected changes on its
// own schedule and walks its window tree.
//
// The exporter has no lock of its own: its fields are written only by passes and handlers
// that hold the write lock of the window manager owning the tree. The collector may be fed
// from several threads and guards itself.

#include "applicationsharing/ColorFilterZozAdapter.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <atomic>
#include <cstdint>

namespace service {

class ExportInterface {
public:
    // What the windows of one layer report, gathered until the layer takes it.
    class ChangeCollector : public hx::smart_ptr::Obj, public hx::threading::Lockable {
    public:
        // Each call counts one export request.
        void AddInvalidRect(const hx::Rect& rect);
        void AddInvalidRegion(const hx::Region& region);
        // Each rectangle of `region` scaled by `scale` and moved by `offset`, one export request
        // per rectangle.
        void AddScaledInvalidRegion(const hx::Region& region, const hx::Point& scale, const hx::Point& offset);

        // Takes the export requests counted (not the rectangles) and, into `out` when given, the
        // invalid area; both start again from nothing.
        uint32_t GetAndResetContentChange(hx::Region* out);
        uint32_t GetAndResetRegionChange();
        void Reset();

        void CountContentChange();
        void CountRegionChange();
        // The counts as they stand, read without the lock.
        uint32_t contentChanges() const { return mContentChanges.load(); }
        uint32_t regionChanges() const { return mRegionChanges.load(); }

    private:
        std::atomic<uint32_t> mContentChanges{0};
        std::atomic<uint32_t> mRegionChanges{0};
        hx::Region mInvalidRegion;
    };

    // Shared by a collector's owner and every exporter connected to it: cleared when the owner
    // begins to die, so that windows outliving it never touch the freed collector.
    class IsValid : public hx::smart_ptr::Obj {
    public:
        bool isValid() const { return mValid.load(); }
        void invalidate() { mValid.store(false); }

    private:
        std::atomic<bool> mValid{true};
    };

    // Unconnected: every report is ignored until ConnectEvents.
    ExportInterface() = default;
    // The exporter of a layer itself, reporting to the layer's own collector.
    ExportInterface(ChangeCollector* collector, const SmartPtr<IsValid>& valid);

    // Reports to the collector `parent` reports to; the window's place is kept.
    void ConnectEvents(const ExportInterface& parent);

    // Stores the window's place after a pass. Turning a visible window invisible counts one
    // export request (a window turning visible is reported by the pass that shows it);
    // rectangles kept while a region update was pending are reported at the new position.
    void UpdateVisibleWindowRegion(const hx::Point& position, const hx::Region& clip, const hx::Region& covered,
                                   const hx::Region& desktop, unsigned int fillColor,
                                   const applicationsharing::ColorFilterZozAdapter& filter, bool visible);

    void RequestExport() const;
    void RequestRegionUpdate() const;
    // `rect` relative to the window. While a region update is pending the window may still
    // move, so the rectangle is also kept and reported again after the next pass.
    void AddRelativeInvalidRect(const hx::Rect& rect);
    // Desktop coordinates; the whole area counts, also where other windows cover it.
    void AddInvalidRect(const hx::Rect& rect) const;
    void AddInvalidRegion(const hx::Region& region) const;
    // `region` in a grid of the window scaled by `scale` (tile units, for example).
    void AddScaledAbsoluteInvalidRegion(const hx::Region& region, const hx::Point& scale);

    // Reports reach the collector only while connected, its owner lives and the window is
    // visible.
    bool isConnected() const;

    const hx::Point& position() const { return mPosition; }
    unsigned int fillColor() const { return mFillColor; }
    const applicationsharing::ColorFilterZozAdapter& colorFilter() const { return mColorFilter; }
    bool isVisible() const { return mVisible; }
    const hx::Region& clipRegion() const { return mClipRegion; }
    const hx::Region& coveredRegion() const { return mCoveredRegion; }
    const hx::Region& desktopRegion() const { return mDesktopRegion; }

private:
    hx::Point mPosition;
    unsigned int mFillColor = 0;
    applicationsharing::ColorFilterZozAdapter mColorFilter;
    bool mVisible = false;
    hx::Region mClipRegion;
    hx::Region mCoveredRegion;
    hx::Region mDesktopRegion;
    ChangeCollector* mCollector = nullptr;
    SmartPtr<IsValid> mValid;
    hx::Region mPendingRegion;
};

} // namespace service
