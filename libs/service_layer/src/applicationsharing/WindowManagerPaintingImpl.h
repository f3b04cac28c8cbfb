#pragma once
// The bodies of the painting layer's template, for the sources that instantiate it.

#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "delegate/CallBack.h"
#include "FuncAndLine.h"
#include "private/PerformSleep.h"
#include "remote_control/MouseCursorBitmap.h"

#include <boost/bind/bind.hpp>

#include <chrono>

namespace service {

namespace window_manager_painting {

// The life-cycle marks of a painting layer being destroyed: from the first on, a queued flush
// does nothing; the second follows once no flush is pending any more.
constexpr hx::LifeCycleState cPaintingDestroyedMark = 0x20000;
constexpr hx::LifeCycleState cPaintingDrainedMark = 0x8000000;
// The flush timer's period, in microseconds of the layer timer's ticks.
constexpr unsigned int cFlushPeriodQs = 50000;
// A timer whose removal was not confirmed may still call once: the destructor gives it this long.
constexpr auto cUnconfirmedKillGrace = std::chrono::milliseconds(250);

} // namespace window_manager_painting

template <class P>
WindowManagerPainting<P>::WindowManagerPainting()
    : mFlushLink(new PaintFlushLink(boost::bind(&WindowManagerPainting::flushDesktopUpdates, this))),
      mPaintIsValid(new ExportInterface::IsValid),
      mPaintExportInterface(&mPaintChangeCollector, mPaintIsValid)
{
    // The layer's own exporter reports from the start: it is the top of every tree connected here.
    mPaintExportInterface.UpdateVisibleWindowRegion(hx::Point(), hx::Region(), hx::Region(), hx::Region(), 0,
                                                    window_manager_painting::neutralFilter(), true);
    hx::delegate::comfort::WriteHold hold(*this);
    AllocateBitmap(hx::Rect());
}

template <class P> WindowManagerPainting<P>::~WindowManagerPainting()
{
    using namespace window_manager_painting;
    this->addLifeCycleMark(cPaintingDestroyedMark);
    hx::ErrorID killed = hx::NoError;
    {
        hx::delegate::comfort::WriteHold hold(*this);
        mPaintIsValid->invalidate();
        if (isFlushTimerRunning())
            killed = hx::time::LayerTimer::instance()->KillTimer(mPaintTimerId);
    }
    if (killed == hx::sl_TimeOut) {
        const auto until = std::chrono::steady_clock::now() + cUnconfirmedKillGrace;
        while (std::chrono::steady_clock::now() < until)
            hx::performSleepEx(1);
    }
    // A flush queued on the main thread runs only while that thread serves its queue; one that
    // does not (it may be the one waiting here) must not hold the destruction up for ever.
    if (!mFlushLink->drain(cFlushDrainMs))
        logUndrainedFlush();
    mFlushLink->cut();
    this->addLifeCycleMark(cPaintingDrainedMark);
    this->disconnect_all();
}

template <class P> void WindowManagerPainting<P>::describe(sl::ClassDescription<WindowManagerPainting>& c)
{
    c.template base<P>();
    window_manager_painting::describeClientLayer(c.record());
}

template <class P> SmartPtr<hx::Bitmap> WindowManagerPainting<P>::GetBitmap()
{
    hx::delegate::comfort::ReadHold hold(*this);
    return mBitmap;
}

template <class P> hx::Point WindowManagerPainting<P>::getViewOffset() const
{
    hx::delegate::comfort::ReadHold hold(*this);
    const hx::Rect box = this->getViewRegion().GetRgnBox();
    return hx::Point(box.left, box.top);
}

template <class P> void WindowManagerPainting<P>::Paint(hx::Bitmap& target, int)
{
    hx::delegate::comfort::WriteHold hold(*this);
    hx::threading::LockableGuard bitmapGuard(&target);
    Node* root = paintableRoot();
    takeRegionChange(root, false);
    if (root)
        root->Paint(target, LocalWindowManagerInterface::gShowingUpdates);
    else
        SetBitmapToDefault(&target);
    // The whole desktop was painted: nothing collected so far is left to repaint.
    mPaintChangeCollector.Reset();
}

template <class P> void WindowManagerPainting<P>::OnPaintMouse(const remote_control::MouseAction& action)
{
    const MouseCursorBitmap& cursor = MouseCursorBitmap::instance();
    hx::delegate::comfort::WriteHold hold(*this);
    if (!mBitmap) {
        mMouseShape = action.shape();
        return;
    }
    if (action.position() == mMousePosition && action.shape() == mMouseShape)
        return;
    mPaintExportInterface.AddInvalidRect(cursor.CalcMouseRect(mMousePosition, mMouseShape));
    mMousePosition = action.position();
    mMouseShape = action.shape();
    mPaintExportInterface.AddInvalidRect(cursor.CalcMouseRect(mMousePosition, mMouseShape));
}

template <class P> void WindowManagerPainting<P>::OnSelectDesktopEvent(const std::string& name)
{
    hx::delegate::comfort::WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    P::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == previous)
        return;
    // The trees are placed before the bitmap is painted: a background taken from the picture
    // must see the new desktop, not what the bitmap showed before.
    if (P::isValidDesktop(previous))
        updateDesktopRegion(previous, false);
    if (P::isValidDesktop(this->mActiveDesktop))
        updateDesktopRegion(this->mActiveDesktop, true);
    ConfigureActiveDesktop(true);
}

template <class P>
void WindowManagerPainting<P>::OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root,
                                                 bool autoBackground, unsigned int background)
{
    hx::delegate::comfort::WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    P::OnAddDesktopEvent(name, root, autoBackground, background);
    if (!root)
        return;
    root->ConnectPaintingEvents(mPaintExportInterface);
    // A desktop stored under the invalid desktop's name is never shown.
    if (P::isValidDesktop(name) && name == this->mActiveDesktop)
        showDesktop(*root, true);
    ConfigureActiveDesktop(this->mActiveDesktop != previous);
}

template <class P> void WindowManagerPainting<P>::OnRemoveDesktopEvent(const std::string& name)
{
    hx::delegate::comfort::WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    P::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop == previous)
        return;
    if (P::isValidDesktop(this->mActiveDesktop))
        updateDesktopRegion(this->mActiveDesktop, true);
    ConfigureActiveDesktop(true);
}

template <class P> void WindowManagerPainting<P>::onChangeResolutionEvent(const MonitorList& monitors)
{
    // No lock here: the layer below sends on and signals without it.
    P::onChangeResolutionEvent(monitors);
}

template <class P> void WindowManagerPainting<P>::ConfigureActiveDesktop(bool force)
{
    hx::delegate::comfort::WriteHold hold(*this);
    Node* root = paintableRoot();
    // A desktop already shown refused whose windows change while it stays too large: its
    // background stands, and the log told of it once.
    const bool stillRefused = !root && activeRoot() && mShowsRefusedDesktop && !force;
    mShowsRefusedDesktop = !root && activeRoot();
    if (stillRefused)
        return;
    if (mShowsRefusedDesktop)
        window_manager_painting::logOversizedDesktop(this->mActiveDesktop,
                                                     activeRoot()->properties().m_windowRegion.GetRgnBox());
    if (!root) {
        SetBitmapToDefault(mBitmap.get());
        if (mBitmap)
            mInvalidRegionEvent(SmartPtr<hx::Region>(new hx::Region(hx::Rect(0, 0, mBitmap->width(), mBitmap->height()))));
        // A desktop too large for now keeps the flush going: its root may shrink to a size
        // that fits, and only a flush notices that.
        if (activeRoot())
            startFlushTimer();
        else
            killFlushTimer();
        if (force && mBitmap)
            invalidateWholeBitmap();
        return;
    }
    const typename P::Desktop& desktop = this->mDesktops.find(this->mActiveDesktop)->second;
    const hx::Rect box = root->properties().m_windowRegion.GetRgnBox();
    const bool bitmapEmpty = mBitmap && (mBitmap->width() <= 0 || mBitmap->height() <= 0);
    const bool fits = mBitmap
                      && ((box.isEmpty() && bitmapEmpty)
                          || box == hx::Rect(0, 0, mBitmap->width(), mBitmap->height()));
    if (!fits)
        AllocateBitmap(box);
    if (!fits || force) {
        hx::threading::LockableGuard bitmapGuard(mBitmap.get());
        mBitmap->SetClipping(hx::Region(box));
        root->Paint(*mBitmap, LocalWindowManagerInterface::gShowingUpdates);
        const auto mainColor = static_cast<uint32_t>(mBitmap->GetMainColor(hx::Region(box)) >> 32);
        mBitmap->setBackgroundColor(desktop.autoBackground ? mainColor & 0xFFFFFF : desktop.background);
    }
    startFlushTimer();
    if (!fits)
        mReplaceBitmapEvent(mBitmap, hx::Rect(0, 0, mBitmap->width(), mBitmap->height()));
    if (!fits || force)
        invalidateWholeBitmap();
}

template <class P> void WindowManagerPainting<P>::AllocateBitmap(const hx::Rect& box)
{
    // Let the old picture go first: the two never need to exist together.
    mBitmap = SmartPtr<hx::Bitmap>();
    if (box.isEmpty())
        mBitmap = new hx::Bitmap(800, 600, false, 1);
    else
        mBitmap = new hx::Bitmap(static_cast<int>(box.width()), static_cast<int>(box.height()), false);
}

template <class P> void WindowManagerPainting<P>::SetBitmapToDefault(hx::Bitmap* bitmap)
{
    if (!bitmap)
        return;
    hx::threading::LockableGuard bitmapGuard(bitmap);
    const hx::Rect whole(0, 0, bitmap->width(), bitmap->height());
    bitmap->SetClipping(hx::Region(whole));
    bitmap->FillRect(whole, hx::RGBQUAD(bitmap->backgroundColor()));
}

template <class P> void WindowManagerPainting<P>::LayerTimerCallback(void* self, const unsigned long&)
{
    // The timer thread may call while the layers above this one are already gone (the timer is
    // killed only in this layer's destructor), so it touches this layer's own members only and
    // makes no virtual call: a painting layer always has its painting abilities.
    auto* layer = static_cast<WindowManagerPainting*>(self);
    if (layer->mFlushLink->isPending() || PaintFlushLink::onMainThread())
        return;
    if (!layer->mInvalidRegionEvent.hasConnectedSlots())
        return;
    layer->mFlushLink->post();
}

template <class P> void WindowManagerPainting<P>::flushDesktopUpdates()
{
    // Paused: the changes stay collected for the first flush after the pause.
    if (IsPaintPausing())
        return;
    hx::delegate::comfort::WriteHold hold(*this);
    if (this->isShutDown() || !isFlushTimerRunning())
        return;
    // The tree of a desktop too large to paint is placed all the same, so that it is in place
    // once the desktop fits again.
    if (takeRegionChange(activeRoot(), true))
        ConfigureActiveDesktop(false);
    Node* root = paintableRoot();
    hx::Region area;
    if (root && mPaintChangeCollector.GetAndResetContentChange(&area))
        paintChangedArea(*root, area);
}

template <class P> typename WindowManagerPainting<P>::Node* WindowManagerPainting<P>::activeRoot() const
{
    if (!P::isValidDesktop(this->mActiveDesktop))
        return nullptr;
    const auto desktop = this->mDesktops.find(this->mActiveDesktop);
    return desktop == this->mDesktops.end() ? nullptr : desktop->second.root.get();
}

template <class P> typename WindowManagerPainting<P>::Node* WindowManagerPainting<P>::paintableRoot() const
{
    Node* root = activeRoot();
    if (root && !window_manager_painting::fitsBitmapCaps(root->properties().m_windowRegion.GetRgnBox()))
        return nullptr;
    return root;
}

template <class P> void WindowManagerPainting<P>::updateDesktopRegion(const std::string& name, bool visible)
{
    const auto desktop = this->mDesktops.find(name);
    if (desktop != this->mDesktops.end() && desktop->second.root)
        showDesktop(*desktop->second.root, visible);
}

template <class P> void WindowManagerPainting<P>::showDesktop(Node& root, bool visible)
{
    const WindowProperties& p = root.properties();
    hx::Region covered;
    root.UpdatePaintingRegion(window_manager_painting::rootOrigin(p), p.m_windowRegion, covered, p.m_windowRegion, 0,
                              window_manager_painting::neutralFilter(), visible);
}

template <class P> bool WindowManagerPainting<P>::takeRegionChange(Node* root, bool reset)
{
    const bool pending = reset ? mPaintChangeCollector.GetAndResetRegionChange() != 0
                               : mPaintChangeCollector.regionChanges() != 0;
    if (!pending)
        return false;
    if (root)
        showDesktop(*root, true);
    mPaintChangeCollector.CountContentChange();
    return true;
}

template <class P> void WindowManagerPainting<P>::invalidateWholeBitmap()
{
    mPaintExportInterface.AddInvalidRect(hx::Rect(0, 0, mBitmap->width(), mBitmap->height()));
}

template <class P> void WindowManagerPainting<P>::startFlushTimer()
{
    // The name of the desktop's set-up, which starts the timer, with a fixed line: the timer's
    // reports in the log name it the same whatever this file's layout.
    constexpr const char* kFlushTimerStarter = "void service::WindowManagerPainting::ConfigureActiveDesktop(bool)";
    constexpr int kFlushTimerLine = 407;
    if (isFlushTimerRunning())
        return;
    hx::time::LayerTimer* timer = hx::time::LayerTimer::instance();
    const int period = static_cast<int>(window_manager_painting::cFlushPeriodQs / timer->tickQs());
    mPaintTimerId = timer->SetTimer(hx::time::LayerTimer::QUEUE_MIDDLE, 1, &WindowManagerPainting::LayerTimerCallback,
                                    this, period, nullptr, MakeMSVCLikeFuncAndLine(kFlushTimerStarter, kFlushTimerLine));
}

template <class P> void WindowManagerPainting<P>::killFlushTimer()
{
    if (isFlushTimerRunning())
        hx::time::LayerTimer::instance()->KillTimer(mPaintTimerId);
}

template <class P> void WindowManagerPainting<P>::paintChangedArea(Node& root, const hx::Region& area)
{
    SmartPtr<hx::Region> region(new hx::Region(area));
    {
        hx::threading::LockableGuard bitmapGuard(mBitmap.get());
        const hx::Region whole(hx::Rect(0, 0, mBitmap->width(), mBitmap->height()));
        region->AssignIntersect(whole);
        // Whole tiles: the viewer repaints in the tile grid the content arrives in.
        region->AssignScale(hx::Point(1, 1), hx::Point(16, 16), false, hx::Point(1, 1));
        region->AssignIntersect(whole);
        mBitmap->SetClipping(*region);
        root.Paint(*mBitmap, LocalWindowManagerInterface::gShowingUpdates);
    }
    mInvalidRegionEvent(region);
}

} // namespace service
