// scripted_supporter [--events FILE] [SCRIPT]
//
// A supporter for trying the client against the test connection server, run inside it (see
// `testing/connection-server run --supporter`): logs in with the server's supporter account,
// opens a support case, prints "session-number NNN" on its output and then follows the script
// (one step a line; without SCRIPT the default one), noting each event as a line of the event
// log: the file of --events, else of $MELKO_SUPPORTER_EVENTS. Once the script is done he stays
// logged in (the customer's side still reads his case) until SIGTERM, SIGINT or SIGHUP, which
// also end a script midway; then ends with 0. Ends with 1 when a step failed (its reason in the
// log as "step-failed WORD: ..." and on the error output), 2 on a wrong call or script.
#include "EventLog.h"
#include "ScriptedSupporter.h"
#include "SupportScript.h"
#include "e2e/ConnectionServerAccess.h"
#include "support/QtSanitizerHooks.h"

#include <QGuiApplication>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace scripted_supporter;

namespace {

constexpr const char* cUsage = "usage: scripted_supporter [--events FILE] [SCRIPT]\n";

struct Options {
    std::string events;
    std::string script;
    bool valid = true;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    if (const char* events = std::getenv("MELKO_SUPPORTER_EVENTS"))
        options.events = events;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] == "--events" && index + 1 < arguments.size())
            options.events = arguments[++index];
        else if (options.script.empty() && arguments[index].rfind("-", 0) != 0)
            options.script = arguments[index];
        else
            options.valid = false;
    }
    return options;
}

bool readScript(const std::string& path, std::string& text)
{
    if (path.empty()) {
        text = cDefaultScript;
        return true;
    }
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return file.good() || file.eof();
}

// Every step's word is known; else names the first that is not.
bool checkScript(const ScriptedSupporter& supporter, const std::vector<ScriptStep>& steps)
{
    for (const ScriptStep& step : steps)
        if (!supporter.knows(step.word)) {
            std::cerr << "scripted_supporter: line " << step.line << " of the script: unknown step \"" << step.word
                      << "\"\n";
            return false;
        }
    return true;
}

// The stop signals only note the request: the supporter's waits see it and he logs off. A
// handler, unlike a blocked signal, is not handed down to the programs he starts.
std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested = true; }

void takeStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int fail(EventLog& events, const std::string& word, const std::string& why)
{
    events.note("step-failed " + word + ": " + why);
    std::cerr << "scripted_supporter: " << word << ": " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    takeStopSignals();
    // His clipboard, which the "clipboard" step offers to the customer's screen, is the Qt GUI
    // application's; he shows no window, so he needs no display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    const Options options = parseOptions(argc, argv);
    if (!options.valid) {
        std::cerr << cUsage;
        return 2;
    }
    if (!std::getenv("MELKO_TEST_SERVER")) {
        std::cerr << "scripted_supporter: $MELKO_TEST_SERVER is not set; run it inside testing/connection-server\n";
        return 2;
    }
    std::string text;
    if (!readScript(options.script, text)) {
        std::cerr << "scripted_supporter: cannot read the script " << options.script << "\n";
        return 2;
    }
    const std::vector<ScriptStep> steps = parseScript(text);
    EventLog events(options.events);
    if (!options.events.empty() && !events.isOpen()) {
        std::cerr << "scripted_supporter: cannot write the event log " << options.events << "\n";
        return 2;
    }

    test_support::ServerDynamicForward forward;
    if (!forward.ready)
        return fail(events, "start", "no forward to the server's front");
    ScriptedSupporter supporter(sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port), events,
                                stopRequested);
    if (!checkScript(supporter, steps))
        return 2;
    std::string number;
    if (const std::string failed = supporter.openCase(number); !failed.empty())
        return fail(events, "open-case", failed);
    std::cout << "session-number " << number << std::endl;
    for (const ScriptStep& step : steps)
        if (const std::string failed = supporter.perform(step); !failed.empty())
            return stopRequested ? 0 : fail(events, step.word, failed);
    events.note("script-done");
    // He stays with his closed case until he is stopped.
    supporter.within(std::chrono::hours(24 * 365), [] { return false; });
    return 0;
}
