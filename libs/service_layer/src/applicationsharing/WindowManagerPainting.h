#pragma once
// The window manager's painting layer: turns the received window model into the one picture
// the viewer shows, the desktop bitmap of the active desktop. A periodic flush repaints only
// what the windows reported as changed and names the repainted area by the invalid-region
// signal; a new bitmap is announced by the replace-bitmap signal.
//
// Threads: the desktop handlers, Paint and OnPaintMouse run on the owner thread under the
// object's write lock; the flush timer's tick runs on the layer timer's thread without a lock
// and posts the flush to the application's main thread, at most one at a time; the flush takes
// the write lock there. Filling or painting the desktop bitmap also holds the bitmap's lock.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/PaintFlushLink.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "graphic/Bitmap.h"
#include "presentation/ClassRecord.h"
#include "remote_access/RemoteControlActions.h"
#include "time/LayerTimer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

namespace window_manager_painting {

// The size of a desktop comes from the presenting side: a bitmap larger than this per side or
// in all is refused rather than allocated.
constexpr int cMaxBitmapSide = 16384;
constexpr int64_t cMaxBitmapPixels = int64_t{1} << 26;
// How long destruction waits for a flush still queued on the main thread.
constexpr unsigned int cFlushDrainMs = 2000;

// Whether a desktop of this bounding box may be painted into a bitmap of its own.
bool fitsBitmapCaps(const hx::Rect& box);
// The error record of a refused desktop; the peer's name is escaped.
void logOversizedDesktop(const std::string& name, const hx::Rect& box);
// The record of a destruction that went on while a flush was still queued.
void logUndrainedFlush();
// What the records of the painting and recording layers add to their parent's: the client
// behaviour, the XML name and the class version.
void describeClientLayer(sl::TypeInfo& record);
// A region pass of a whole desktop starts at its root with these: the neutral filter, and
// the root's negated position, so that the root's own origin lands on the bitmap's origin.
const applicationsharing::ColorFilterZozAdapter& neutralFilter();
hx::Point rootOrigin(const WindowProperties& root);

} // namespace window_manager_painting

template <class t_Parent> class WindowManagerPainting : public t_Parent {
    SL_REFLECTED_CLASS(WindowManagerPainting, std::string("service::WindowManagerPainting<")
                                                  + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using typename t_Parent::Node;
    using ReplaceBitmapEvent = LocalWindowManagerInterface::ReplaceBitmapEvent;
    using InvalidRegionEvent = LocalWindowManagerInterface::InvalidRegionEvent;
    using MonitorList = LocalWindowManagerInterface::MonitorList;

    WindowManagerPainting();
    ~WindowManagerPainting() override;

    static void describe(sl::ClassDescription<WindowManagerPainting>& c);

    hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
    // (new bitmap, its rectangle (0, 0, width, height))
    ReplaceBitmapEvent& GetReplaceBitmapEvent() override { return mReplaceBitmapEvent; }
    // The repainted area of the desktop bitmap.
    InvalidRegionEvent& GetInvalidRegionEvent() override { return mInvalidRegionEvent; }
    SmartPtr<hx::Bitmap> GetBitmap() override;
    // The top-left corner of the view region's bounding box.
    hx::Point getViewOffset() const override;
    // A full repaint of the active desktop into `target`, within its clip region; what was
    // collected meanwhile is dropped.
    void Paint(hx::Bitmap& target, int flags) override;
    // Marks the pointer's old and new areas as changed; the pointer is not drawn here.
    void OnPaintMouse(const remote_control::MouseAction& action) override;
    void PausePaint(bool pause) override { mPause = pause; }
    bool IsPaintPausing() const override { return mPause; }

    void OnSelectDesktopEvent(const std::string& name) override;
    void OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root, bool autoBackground,
                           unsigned int background) override;
    void OnRemoveDesktopEvent(const std::string& name) override;
    void onChangeResolutionEvent(const MonitorList& monitors) override;

    // Fits the bitmap and the flush timer to the active desktop; `force` repaints and
    // invalidates the whole bitmap also when it stays.
    void ConfigureActiveDesktop(bool force);
    // A bitmap of the box's size, pixels undefined; for an empty box 800 x 600 of colour 1.
    void AllocateBitmap(const hx::Rect& box);
    // Fills the whole bitmap with its background colour.
    static void SetBitmapToDefault(hx::Bitmap* bitmap);
    // The flush timer's tick, on the layer timer's thread.
    static void LayerTimerCallback(void* self, const unsigned long& now);
    // Repaints what the windows reported since the last flush; on the main thread.
    void flushDesktopUpdates();

    bool isFlushTimerRunning() const { return mPaintTimerId != hx::time::LayerTimer::INVALID_HANDLE; }
    // A flush is queued on the main thread or running there.
    bool isFlushQueued() const { return mFlushLink->isPending(); }
    ExportInterface::ChangeCollector& paintChangeCollector() { return mPaintChangeCollector; }

private:
    // The root of the active desktop, null without one.
    Node* activeRoot() const;
    // The active root when its size may be painted: an oversized desktop is kept unpainted.
    Node* paintableRoot() const;
    // The region pass of a desktop's tree, shown or hidden.
    void updateDesktopRegion(const std::string& name, bool visible);
    void showDesktop(Node& root, bool visible);
    // A region update is pending: the tree is placed anew and everything is to be exported.
    bool takeRegionChange(Node* root, bool reset);
    void invalidateWholeBitmap();
    void startFlushTimer();
    void killFlushTimer();
    void paintChangedArea(Node& root, const hx::Region& area);

    SmartPtr<hx::Bitmap> mBitmap;
    // The bitmap shows the background of an active desktop too large to paint.
    bool mShowsRefusedDesktop = false;
    unsigned int mPaintTimerId = hx::time::LayerTimer::INVALID_HANDLE;
    std::atomic<bool> mPause{false};
    hx::Point mMousePosition;
    remote_control::MOUSE_SHAPE_NAME mMouseShape = remote_control::QX_NONE;
    SmartPtr<PaintFlushLink> mFlushLink;
    ReplaceBitmapEvent mReplaceBitmapEvent;
    InvalidRegionEvent mInvalidRegionEvent;
    ExportInterface::ChangeCollector mPaintChangeCollector;
    SmartPtr<ExportInterface::IsValid> mPaintIsValid;
    ExportInterface mPaintExportInterface;
};

} // namespace service
