#pragma once
// The recording layer of a window node: the same walk as the painting pass, so the recorder
// knows where each window lies and what hides it. It reports no invalid area of its own.

#include "applicationsharing/ExportInterface.h"

namespace service {

template <class t_Parent> class WindowNodeRecording : public t_Parent {
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowNodeRecording();
    ~WindowNodeRecording() override;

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
