// Every test program of this library runs in a home of its own: the kept summaries switch the
// one-time autostart entry below the configuration folder, the configuration and session cases
// make data folders, and the window manager of the screenshot cases keeps its log below the
// cache folder. Tests that look at the autostart entries set a folder of their own on top
// (AutostartHome).
#include "support/PrivateHome.h"

namespace {

const test_support::PrivateHome privateHome;

} // namespace
