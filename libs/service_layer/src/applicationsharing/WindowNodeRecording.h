#pragma once
// The recording layer of a window node: the same walk as the painting pass, so the recorder
// knows where each window lies and what hides it. It reports no invalid area of its own; each
// event, once the layers beneath have handled it, asks the recording for a region pass or only
// for new content.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowProperties.h"

#include <string>

namespace service {

template <class t_Parent> class WindowNodeRecording : public t_Parent {
    SL_REFLECTED_CLASS(WindowNodeRecording, std::string("service::WindowNodeRecording<")
                                                + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using Node = typename t_Parent::Node;
    using Children = typename t_Parent::Children;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowNodeRecording();
    ~WindowNodeRecording() override;

    static void describe(sl::ClassDescription<WindowNodeRecording>& c);

    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(const hx::Point& position);
    void OnSetColorFilterEvent(const ColorFilterZozAdapter& filter);
    void OnSetRegionEvent(const hx::Region& region);
    void OnSetFillColorEvent(unsigned int color);
    void OnSetZOrderEvent(unsigned int id, int zLevel);
    void OnAddChildEvent(const SmartPtr<Node>& child);
    void OnAddChildsEvent(const Children& children);
    void OnRemoveChildEvent(unsigned int id);
    void OnClearChildsEvent();
    void OnSetContentEvent(const SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    // Connects this subtree's recording exporters and contents to the collector of `parent`.
    void ConnectRecordingEvents(ExportInterface& parent);

    // The recording pass, with the painting pass's arguments; the filter is handed down
    // unchanged. Every opaque shown window without content adds its area within its parent's
    // to `covered`.
    void UpdateRecordingRegion(const hx::Point& offset, const hx::Region& clip, hx::Region& covered,
                               const hx::Region& desktop, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                               bool visible);

    const ExportInterface& recordingExporter() const { return mRecordingExporter; }

private:
    ExportInterface mRecordingExporter;
};

} // namespace service
