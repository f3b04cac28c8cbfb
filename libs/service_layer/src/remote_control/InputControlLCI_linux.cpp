#include "remote_control/InputControlLCI_linux.h"

namespace service::remote_control {

InputControlLCI* InputControlLCI::create()
{
    return new InputControlLCI_linux;
}

InputControlLCI_linux::~InputControlLCI_linux()
{
    // Cut the connections this instance receives on before its signals go with the base.
    disconnect_all();
}

void InputControlLCI_linux::getMousePos(hx::Point& position, bool& known) const
{
    position = hx::Point(0, 0);
    known = false;
}

} // namespace service::remote_control
