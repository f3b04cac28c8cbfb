#include "XDisplayTools.h"

#include "e2e/TestProgramChild.h"
#include "support/TempFolder.h"

#include <QColor>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace test_support {

std::map<std::string, std::string> qtOnDisplay(const std::string& display)
{
    return {{"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
            {"QT_ACCESSIBILITY", "0"}};
}

// One query never waits for long: a window manager or client that holds the display (a server
// grab) makes xdotool wait, and the callers ask again.
std::string xdotoolOn(const std::string& display, const std::string& arguments)
{
    std::string printed;
    const std::string command = "DISPLAY=" + display + " timeout -k 2 15 xdotool " + arguments + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            printed += buffer;
        ::pclose(pipe);
    }
    return printed;
}

std::string visibleWindowTitled(const std::string& display, const std::string& title)
{
    // Ninety seconds by the clock, however long each query takes: a sanitizer build of the
    // program starting on a machine that runs the whole suite beside it can take half a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string found = xdotoolOn(display, "search --onlyvisible --name '^" + title + "$'");
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// xdotool tells the place of a framed window relative to its frame, so the picture is taken of
// the focused window itself.
QImage windowShot(const std::string& display, const std::string& window, const QString& file)
{
    TempFolder folder;
    const std::string picture = folder / "window.png";
    xdotoolOn(display, "windowactivate --sync " + window);
    if (std::system(("DISPLAY=" + display + " timeout -k 2 15 scrot --focused --overwrite " + picture).c_str()) != 0)
        return {};
    const QImage shot(QString::fromStdString(picture));
    if (!shot.isNull())
        shot.save(file);
    return shot;
}

int pixelsOfColour(const QImage& picture, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

ProgramOnDisplay::ProgramOnDisplay(const std::string& display, const std::vector<std::string>& argv)
{
    std::vector<std::string> words = argv;
    std::vector<std::string> variables = environmentWith({{"DISPLAY", display}});
    std::vector<char*> args = pointers(words), env = pointers(variables);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args.front(), nullptr, nullptr, args.data(), env.data()) == 0)
        mPid = pid;
    // A window manager takes the display over within a moment (a window mapped before would stay
    // unframed), and a tray announces itself as soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

ProgramOnDisplay::~ProgramOnDisplay()
{
    if (mPid <= 0)
        return;
    ::kill(mPid, SIGTERM);
    ::waitpid(mPid, nullptr, 0);
}

} // namespace test_support
