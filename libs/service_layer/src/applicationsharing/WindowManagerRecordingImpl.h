#pragma once
// The bodies of the recording layer's template, for the sources that instantiate it.

#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "delegate/CallBack.h"

namespace service {

namespace window_manager_recording {

// The life-cycle mark of a recording layer being destroyed.
constexpr hx::LifeCycleState cRecordingDestroyedMark = 0x100000;

} // namespace window_manager_recording

template <class P>
WindowManagerRecording<P>::WindowManagerRecording()
    : mRecordIsValid(new ExportInterface::IsValid), mRecordExportInterface(&mRecordChangeCollector, mRecordIsValid)
{
    // The layer's own exporter reports from the start: it is the top of every tree connected here.
    mRecordExportInterface.UpdateVisibleWindowRegion(hx::Point(), hx::Region(), hx::Region(), hx::Region(), 0,
                                                     window_manager_painting::neutralFilter(), true);
}

template <class P> WindowManagerRecording<P>::~WindowManagerRecording()
{
    this->addLifeCycleMark(window_manager_recording::cRecordingDestroyedMark);
    // Windows that are still connected stop reporting into the collector that goes now.
    mRecordIsValid->invalidate();
    this->disconnect_all();
}

template <class P> void WindowManagerRecording<P>::describe(sl::ClassDescription<WindowManagerRecording>& c)
{
    c.template base<P>();
    window_manager_painting::describeClientLayer(c.record());
}

template <class P> void WindowManagerRecording<P>::OnSelectDesktopEvent(const std::string& name)
{
    hx::delegate::comfort::WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    P::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == previous)
        return;
    const auto left = this->mDesktops.find(previous);
    if (P::isValidDesktop(previous) && left != this->mDesktops.end() && left->second.root) {
        // The desktop that is left is no longer recorded; the new one is placed by the
        // recorder's own pass.
        Node& root = *left->second.root;
        const WindowProperties& p = root.properties();
        hx::Region covered;
        root.UpdateRecordingRegion(window_manager_painting::rootOrigin(p), p.m_windowRegion, covered,
                                   p.m_windowRegion, 0, window_manager_painting::neutralFilter(), false);
    }
    mRecordExportInterface.RequestRegionUpdate();
}

template <class P>
void WindowManagerRecording<P>::OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root,
                                                  bool autoBackground, unsigned int background)
{
    hx::delegate::comfort::WriteHold hold(*this);
    if (P::isValidDesktop(name) && !this->mDesktops.count(name))
        mRecordExportInterface.RequestExport();
    P::OnAddDesktopEvent(name, root, autoBackground, background);
    if (root)
        root->ConnectRecordingEvents(mRecordExportInterface);
    // A desktop stored under the invalid desktop's name is never shown, not even while no
    // desktop is active.
    if (P::isValidDesktop(name) && name == this->mActiveDesktop)
        mRecordExportInterface.RequestRegionUpdate();
}

template <class P> void WindowManagerRecording<P>::OnRemoveDesktopEvent(const std::string& name)
{
    hx::delegate::comfort::WriteHold hold(*this);
    const std::string previous = this->mActiveDesktop;
    P::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop != previous)
        mRecordExportInterface.RequestRegionUpdate();
}

} // namespace service
