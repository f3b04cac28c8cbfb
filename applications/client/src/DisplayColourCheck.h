#pragma once
// Qt 5's X back end paints only on a TrueColor or DirectColor visual of 15 bits or more: on any
// other (the 8-bit desktop of an old thin client or of a VNC session) every paint device fails
// and the first painted text field crashes the process. A windowed start checks the display its
// windows will show on before it makes the first one.

#include <iosfwd>
#include <string>

namespace client {

// Why Qt cannot paint on the default screen of the X display of that name; empty when it can, or
// when the display cannot be reached (Qt reports that itself).
std::string colourFaultOfDisplay(const char* displayName);

// When the application shows its windows on an X display that Qt cannot paint on, ends the
// process with the reason on the stream and status 1. The Qt application is made; no window is.
void exitUnlessTheDisplayCanBePainted(std::ostream& errors);

} // namespace client
