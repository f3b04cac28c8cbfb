#pragma once
// The window manager's top layer: makes the manager recordable (a recorder subscribes to it
// through its stream-source interface and receives its state and events as any subscriber
// does) and keeps change tracking of its own for recording, in the painting layer's form: a
// change collector, a validity flag and an exporter, to which the desktops' trees connect.
// Nothing takes the collected changes: they only accumulate while the manager lives.
//
// Threads: the desktop handlers run on the owner thread under the object's write lock.

#include "applicationsharing/ExportInterface.h"
#include "presentation/ClassRecord.h"

#include <string>

namespace service {

template <class t_Parent> class WindowManagerRecording : public t_Parent {
    SL_REFLECTED_CLASS(WindowManagerRecording, std::string("service::WindowManagerRecording<")
                                                   + t_Parent::GetTypeInfoLocation()->GetTypeName_c_str() + " >")
public:
    using typename t_Parent::Node;

    WindowManagerRecording();
    ~WindowManagerRecording() override;

    static void describe(sl::ClassDescription<WindowManagerRecording>& c);

    bool HasRecordingAbilities() const override { return true; }

    void OnSelectDesktopEvent(const std::string& name) override;
    void OnAddDesktopEvent(const std::string& name, const SmartPtr<Node>& root, bool autoBackground,
                           unsigned int background) override;
    void OnRemoveDesktopEvent(const std::string& name) override;

    ExportInterface::ChangeCollector& recordChangeCollector() { return mRecordChangeCollector; }

private:
    ExportInterface::ChangeCollector mRecordChangeCollector;
    SmartPtr<ExportInterface::IsValid> mRecordIsValid;
    ExportInterface mRecordExportInterface;
};

} // namespace service
