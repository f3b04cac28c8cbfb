#pragma once
// The one place that chooses how a remote-desktop view turns Qt key events into key actions.
// Qt on macOS names Command as Control and reports no X11 keysyms, so the view there maps key
// codes through a table; under xcb Qt reports each key's X11 keysym, which goes out as it is.

#include <QtGlobal>

#if defined(Q_OS_MACOS)
#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"
#else
#include "remote_control/xcb/QtKey2UnicodeAdapter.h"
#endif

namespace service::remote_control {

#if defined(Q_OS_MACOS)
using PlatformKeyAdapter = mac_osx::QtKey2UnicodeAdapter;
#else
using PlatformKeyAdapter = xcb::QtKey2UnicodeAdapter;
#endif

} // namespace service::remote_control
