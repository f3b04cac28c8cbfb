#pragma once
// What the end-to-end tests see of the client's window on an X display of their own: xdotool
// finds the window by its title and types into it; scrot takes a picture of the focused window;
// openbox gives the display a window manager, so that the window is
// framed, stacked and focused as on a desktop. The display names are ":<number>", nothing a
// shell reads.

#include "support/QtOnDisplay.h"

#include <QImage>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// What xdotool prints on that display.
std::string xdotoolOn(const std::string& display, const std::string& arguments);
// The text on that display's clipboard (xclip), empty when there is none.
std::string clipboardOn(const std::string& display);
// The text in that display's cut buffer (xclip), where x11vnc puts the text a viewer sends.
std::string cutBufferOn(const std::string& display);
// The id of the first visible window of exactly that title, empty when none appears in time.
std::string visibleWindowTitled(const std::string& display, const std::string& title);
// The window, brought to the front and focused, as the screen shows it, also written to the PNG
// file; null when no picture came.
QImage windowShot(const std::string& display, const std::string& window, const QString& file);
// How many pixels of the picture have exactly this colour.
int pixelsOfColour(const QImage& picture, const QColor& colour);
// The visible windows whose name is exactly the text.
std::vector<std::string> windowsNamed(const std::string& display, const std::string& name);
// The window's place and size as xdotool names them (X, Y, WIDTH, HEIGHT; 0 when not told).
std::map<std::string, int> geometryOf(const std::string& display, const std::string& window);
// Opens the menu of the one tray icon of that name with the right button and picks an entry
// with the keys (xdotool's key names, "Down Down Return" for the second entry), until `picked`
// tells that the program has reacted to the entry. False when that did not happen within the
// time.
bool pickTrayMenuEntry(const std::string& display, const std::string& trayName, const std::string& keys, int seconds,
                       const std::function<bool()>& picked);

// A program on the display for the object's life, given a moment to take its place there.
class ProgramOnDisplay {
public:
    ProgramOnDisplay(const std::string& display, const std::vector<std::string>& argv);
    ~ProgramOnDisplay();
    ProgramOnDisplay(const ProgramOnDisplay&) = delete;
    ProgramOnDisplay& operator=(const ProgramOnDisplay&) = delete;

    bool started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
};

// openbox on the display.
class WindowManager : public ProgramOnDisplay {
public:
    explicit WindowManager(const std::string& display) : ProgramOnDisplay(display, {"openbox", "--sm-disable"}) {}
};

// trayer as the system tray: a panel 96 x 32 pixels at the top right corner.
class SystemTray : public ProgramOnDisplay {
public:
    explicit SystemTray(const std::string& display)
        : ProgramOnDisplay(display, {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                     "96", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"})
    {
    }
};

} // namespace test_support
