#pragma once
// Hands web addresses and folders to the desktop's opener, the system's xdg-open by its whole
// path: Qt's own opening looks "xdg-open" up on PATH, where a folder another user may change
// can come first (as "su" without "-" keeps the caller's PATH), so that his program would run
// with this user's rights at the first link opened. Any thread.

#include <QUrl>

#include <functional>
#include <string>

namespace tools {

// Starts the opener with the address; false when it could not be started.
using DesktopOpener = std::function<bool(const QUrl& url)>;

constexpr const char* cSystemOpener = "/usr/bin/xdg-open";

// An opener that starts the program at that whole path with the address as its one argument,
// without a shell, and leaves no zombie when it ends. Another path is for tests only.
DesktopOpener programOpener(const std::string& program = cSystemOpener);

// Opens the address with the process-wide opener (programOpener() unless replaced); false when
// it could not be started, as QDesktopServices::openUrl answers.
bool openInDesktop(const QUrl& url);

// Replaces the process-wide opener, an empty one restoring programOpener(): for tests, which
// stand in for the browser.
void setDesktopOpener(DesktopOpener opener);

} // namespace tools
