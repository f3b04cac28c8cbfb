#pragma once
// The supporter's "clipboard" step: text put on the customer's clipboard. As the supporter's
// remote viewer does when he leaves it, the text goes on the supporter's own clipboard first
// and the viewer then offers that clipboard to the customer's screen. A screen shared over VNC
// takes it as cut text, which the VNC server puts on the customer's display; a ZOZ screen gets
// a reference to the supporter's system clipboard, which carries nothing on Linux.
//
// Reports "clipboard-offered BYTES" (the text's UTF-8 length) once the viewer has it, or
// "clipboard-failed dl_ServiceNotSupported" in a process without a Qt GUI application, which
// has no clipboard.

#include "StepReport.h"

#include <string>

namespace service {
class IRemoteAccessEndpoint;
}

namespace scripted_supporter {

class RemoteClipboardText {
public:
    // The viewer that shows the customer's screen.
    RemoteClipboardText(service::IRemoteAccessEndpoint& viewer, const StepReport& report);

    void put(const std::string& text);

private:
    service::IRemoteAccessEndpoint& mViewer;
    StepReport mReport;
};

} // namespace scripted_supporter
