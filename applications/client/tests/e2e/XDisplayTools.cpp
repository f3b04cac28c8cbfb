#include "XDisplayTools.h"

#include "e2e/TestProgramChild.h"
#include "support/TempFolder.h"

#include <QColor>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace test_support {

namespace {

// One query never waits for long: a window manager or client that holds the display (a server
// grab) makes the tool wait, and the callers ask again.
std::string toolOn(const std::string& display, const std::string& toolAndArguments)
{
    std::string printed;
    const std::string command = "DISPLAY=" + display + " timeout -k 2 15 " + toolAndArguments + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            printed += buffer;
        ::pclose(pipe);
    }
    return printed;
}

} // namespace

std::string xdotoolOn(const std::string& display, const std::string& arguments)
{
    return toolOn(display, "xdotool " + arguments);
}

std::string clipboardOn(const std::string& display)
{
    return toolOn(display, "xclip -selection clipboard -o");
}

std::string cutBufferOn(const std::string& display)
{
    return toolOn(display, "xclip -selection buffer-cut -o");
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
    if (std::system(("DISPLAY=" + display + " timeout -k 2 15 scrot --focused --overwrite '" + picture + "'").c_str()) != 0)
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

std::vector<std::string> windowsNamed(const std::string& display, const std::string& name)
{
    std::istringstream found(xdotoolOn(display, "search --onlyvisible --name '.*'"));
    std::vector<std::string> windows;
    for (std::string id; found >> id;)
        if (xdotoolOn(display, "getwindowname " + id) == name + "\n")
            windows.push_back(id);
    return windows;
}

std::map<std::string, int> geometryOf(const std::string& display, const std::string& window)
{
    std::istringstream lines(xdotoolOn(display, "getwindowgeometry --shell " + window));
    std::map<std::string, int> values;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"})
        values.emplace(key, 0);
    return values;
}

namespace {

// A tray menu holds a few entries of 25 pixels each.
constexpr int cLowestMenu = 100;

// Whether the condition comes true within the time, checked every 200 ms.
bool within(int seconds, const std::function<bool()>& condition)
{
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return condition();
}

} // namespace

// A click may reach the icon while the tray still places it: the click is repeated until the
// menu comes. The icon's tooltip is a window of the same name too, only lower than a menu.
bool pickTrayMenuEntry(const std::string& display, const std::string& trayName, const std::string& keys,
                       int seconds, const std::function<bool()>& picked)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (picked())
            return true;
        const std::vector<std::string> icons = windowsNamed(display, trayName);
        if (icons.size() != 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const std::map<std::string, int> icon = geometryOf(display, icons[0]);
        xdotoolOn(display, "mousemove --sync --window " + icons[0] + " " + std::to_string(icon.at("WIDTH") / 2) +
                               " " + std::to_string(icon.at("HEIGHT") / 2) + " click 3");
        std::string menu;
        if (!within(15, [&] {
                for (const std::string& id : windowsNamed(display, trayName))
                    if (id != icons[0] && geometryOf(display, id).at("HEIGHT") >= cLowestMenu)
                        menu = id;
                return !menu.empty();
            }))
            continue;
        const auto menuGone = [&] {
            const std::vector<std::string> shown = windowsNamed(display, trayName);
            return std::find(shown.begin(), shown.end(), menu) == shown.end();
        };
        xdotoolOn(display, "key --window " + menu + " " + keys);
        // Keys that reach the menu before it takes input can also close it without picking
        // anything: the entry counts only once the program has reacted.
        if (within(10, menuGone)) {
            if (within(5, picked))
                return true;
            continue;
        }
        // Keys that reached the menu before it took input left it open, perhaps on another
        // entry: it is closed and opened anew.
        xdotoolOn(display, "key --window " + menu + " Escape");
        within(10, menuGone);
    }
    return picked();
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
    // Killed, not asked to end: openbox takes SIGTERM in a handler that only notes it for its main
    // loop, and now and then, on a busy machine, goes on waiting for the display after it, so that
    // the wait for it lasted for good. Nothing of a test needs these programs' orderly end.
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
}

} // namespace test_support
