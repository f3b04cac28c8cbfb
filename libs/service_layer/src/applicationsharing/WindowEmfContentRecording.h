#pragma once
// Vector content of a window, recording layer: every event of the content, after the layers
// beneath applied it, marks the window's content as changed for the recorder. The content
// delivers no frames of its own.

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowEmfContentRMI.h"

#include <string>

namespace service {

template <class t_Parent> class WindowEmfContentRecording : public t_Parent {
    SL_REFLECTED_CLASS(WindowEmfContentRecording, std::string("service::WindowEmfContentRecording<")
                                                      + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowEmfContentRecording();
    ~WindowEmfContentRecording() override;

    static void describe(sl::ClassDescription<WindowEmfContentRecording>& c);

    void OnAddEmfEvent(int id, const EmfTile& tile);
    void OnEraseEmfEvent(int id);
    void OnPushBackEmfRecordEvent(int id, const hx::mem::MemoryAtomList& record);
    void OnRemoveEmfRecordEvent(int id, unsigned int index);

    bool HasRecordingAbilities() const override;
    void ConnectRecordingEvents(ExportInterface& parent) override;
    void UpdateRecordingRegion(const hx::Point& position, const hx::Region& region, hx::Region& covered,
                               const hx::Region& clip, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                               bool visible) override;

    const ExportInterface& recordExport() const { return mRecordExport; }

private:
    ExportInterface mRecordExport;
};

} // namespace service
