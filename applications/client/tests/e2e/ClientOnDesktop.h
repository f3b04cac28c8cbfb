#pragma once
// What the end-to-end tests that run the client program on an X display of their own know of
// it there: its window's title, its tray icon's name, the ordinary user it runs as and how long
// a state change takes.

namespace client_desktop {

constexpr const char* cTitle = "quvenal 15.0 Varnisk";
// The name of the program's icon in the tray and of its menu.
constexpr const char* cTrayName = "quvenal client";
// The ordinary user the client runs as on a desktop (the tests run as root).
constexpr const char* cDesktopUser = "nobody";
// A state change of the applet comes within this time, in seconds, once its cause arrived.
constexpr int cStateWait = 60;

} // namespace client_desktop
