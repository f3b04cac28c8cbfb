#pragma once
// What the end-to-end tests see of the client's window on an X display of their own: xdotool
// finds the window by its title and types into it; scrot takes a picture of the focused window;
// openbox gives the display a window manager, so that the window is
// framed, stacked and focused as on a desktop. The display names are ":<number>", nothing a
// shell reads.

#include <QImage>
#include <QString>

#include <sys/types.h>

#include <string>

namespace test_support {

// What xdotool prints on that display.
std::string xdotoolOn(const std::string& display, const std::string& arguments);
// The id of the first visible window of exactly that title, empty when none appears in time.
std::string visibleWindowTitled(const std::string& display, const std::string& title);
// The window, brought to the front and focused, as the screen shows it, also written to the PNG
// file; null when no picture came.
QImage windowShot(const std::string& display, const std::string& window, const QString& file);
// How many pixels of the picture have exactly this colour.
int pixelsOfColour(const QImage& picture, const QColor& colour);

// openbox on the display for the object's life.
class WindowManager {
public:
    explicit WindowManager(const std::string& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
};

} // namespace test_support
