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
// Qt's offscreen platform never frees the screen it creates with the Qt application: the entries
// name where the screen's parts are allocated, and what a part left out points to is not
// reported either. So no entry names a function that allocates for every Qt object (an object's
// private part points back to it, and a leaked object of ours would go unreported). The font
// configuration library, and D-Bus's where a session bus is reached, keep what they last read.

namespace test_support {

inline constexpr const char* cQtLeakSuppressions = "leak:libqoffscreen.so\n"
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
    // Quoted: the sanitizers' option parser ends a value at a blank.
    return "suppressions=\"" + file + "\"";
}

} // namespace test_support
