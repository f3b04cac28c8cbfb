#pragma once
#include <fstream>
#include <string>

// What the leak check of a sanitizer build leaves out in a program that makes a Qt application.
//
// Allocation stacks are taken the fast way, along frame pointers, which Debian's Qt and system
// libraries do not keep: a leak's stack ends at the library function that allocated, so each
// entry names that function or its library, never a caller of ours. (Taking every allocation's
// stack through the libraries' unwind tables made the Qt test programs several times slower.)
//
// Qt's platforms never free the screens they create with the Qt application: the screen, its
// platform screen, its object's private part and guarded pointers to it. Under X the font
// configuration library and the session bus thread keep what they last read.

namespace test_support {

inline constexpr const char* cQtLeakSuppressions = "leak:libqoffscreen.so\n"
                                                   "leak:libQt5XcbQpa.so\n"
                                                   "leak:QScreen::QScreen\n"
                                                   "leak:QPlatformScreen::QPlatformScreen\n"
                                                   "leak:QWindowSystemInterface::handleScreenAdded\n"
                                                   "leak:libfontconfig.so\n"
                                                   "leak:libdbus-1.so\n";

// The leak options of a child program that makes a Qt application: the list, written into the
// folder given.
inline std::string childLeakOptions(const std::string& folder)
{
    const std::string file = folder + "/leaks.supp";
    std::ofstream(file) << cQtLeakSuppressions;
    return "suppressions=" + file;
}

} // namespace test_support
