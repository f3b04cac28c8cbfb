// The process entry before anything starts: a command line the client would misread is refused
// with its faults named, "--help" lists the options, and a display that cannot be reached ends a
// windowed start with a clear message and status 1, while a mode without window needs none; a
// display at a colour depth Qt cannot paint at is told apart from those it can.
#include "ClientEntry.h"
#include "ConnectionStateLines.h"
#include "DisplayColourCheck.h"
#include "DisplayFailureExit.h"
#include "QuitOnSignal.h"
#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "log/QtMessageLog.h"
#include "startup/Controller/StartupStrategies.h"
#include "support/BlockedSignals.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

TEST(ClientEntryTest, AFaultyCommandLineIsRefusedAndHelpListsTheOptionsWithoutStartingAnything)
{
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string errors;
    };
    const std::vector<Row> rows = {
        {{"--bogus"}, 1, "", "unknown option --bogus\n--help lists the options\n"},
        {{"--StartMode", "AsNothing"}, 1, "", "bad value for option --StartMode: \"AsNothing\"\n"},
        {{"--help"}, 0, "--StartMode ", ""},
        {{"--help"}, 0, "Pfaderweiterungen unterstützen", ""}, // a help text kept in Latin-1
    };
    for (const Row& row : rows) {
        bool started = false;
        std::ostringstream out, errors;
        const int status = client::runClient(
            row.arguments,
            [&started](quvenal::MelkoStartMode mode) {
                started = true;
                return application::controller::createStartupTemplate(mode);
            },
            out, errors);
        EXPECT_EQ(status, row.status) << ::testing::PrintToString(row.arguments);
        EXPECT_FALSE(started) << ::testing::PrintToString(row.arguments);
        EXPECT_THAT(out.str(), HasSubstr(row.out)) << ::testing::PrintToString(row.arguments);
        EXPECT_EQ(QString::fromUtf8(out.str().c_str()).toStdString(), out.str()) << "the output is UTF-8";
        EXPECT_THAT(errors.str(), ::testing::StartsWith(row.errors)) << ::testing::PrintToString(row.arguments);
        if (row.errors.empty()) {
            EXPECT_EQ(errors.str(), "");
        }
    }
}

// Runs the entry in a child process with a display nobody serves (127.0.0.1:987 or the one
// named) and Qt's own platform choice, or the platform named.
void runWithUnreachableDisplay(const std::vector<std::string>& arguments, const char* platform = nullptr,
                               const char* display = "127.0.0.1:987")
{
    if (platform)
        ::setenv("QT_QPA_PLATFORM", platform, 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", display, 1);
    std::ostringstream out;
    std::exit(client::runClient(arguments, &application::controller::createStartupTemplate, out, std::cerr));
}

TEST(ClientEntryDeathTest, AnUnreachableDisplayEndsAWindowedStartClearlyAndAHeadlessModeNeedsNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithUnreachableDisplay({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"}),
                ::testing::ExitedWithCode(1), "no display can be reached \\(DISPLAY is \"127.0.0.1:987\"\\)");
    EXPECT_EXIT(runWithUnreachableDisplay({"--StartMode", "AsServiceRestarter", "--restartProgram", "/bin/true"}),
                ::testing::ExitedWithCode(0), "");
    // A platform this Qt lacks (one left in a profile) is what to mend, not the display.
    EXPECT_EXIT(runWithUnreachableDisplay({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"}, "bogus"),
                ::testing::ExitedWithCode(1), "the platform QT_QPA_PLATFORM names \\(\"bogus\"\\) cannot start");
    // The names come from the environment: a line end or a terminal control in one is written escaped.
    EXPECT_EXIT(runWithUnreachableDisplay({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"}, "bo\ngus\x1b[2J"),
                ::testing::ExitedWithCode(1), "names \\(\"bo\\\\ngus\\\\x1b\\[2J\"\\) cannot start");
    EXPECT_EXIT(runWithUnreachableDisplay({"--startPrivilege", "STARTED_BY_USER_AS_INTERACTIVE"}, nullptr,
                                          "127.0.0.1:987\n\x1b[2J"),
                ::testing::ExitedWithCode(1), "DISPLAY is \"127.0.0.1:987\\\\n\\\\x1b\\[2J\"\\)");
}

// The guard lives around the making of the application, whose base routes Qt's messages into
// the log: that routing outlives the guard, so Qt's critical messages of the whole run are logged.
TEST(DisplayFailureExitTest, AMessageHandlerInstalledWhileItLivesStaysInstalledAfterIt)
{
    test_support::ConsoleLog log(hx::LogError);
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    {
        std::ostringstream errors;
        const client::DisplayFailureExit guard(errors);
        qInstallMessageHandler(&hx::logQtMessage);
    }
    qCritical("a critical message after the start");
    const std::string written = log.stop();
    EXPECT_EQ(qInstallMessageHandler(before), &hx::logQtMessage);
    EXPECT_THAT(written, HasSubstr("Qt: a critical message after the start\n"));
}

// Qt's X back end cannot paint at 8 bits (the start screen's text field crashed the process).
TEST(DisplayColourCheckTest, OnlyADisplayBelowFifteenBitsOrWithoutATrueOrDirectColourVisualIsRefused)
{
    struct Row {
        std::vector<std::string> screen;
        std::string fault;
    };
    const std::vector<Row> rows = {
        {{"-screen", "0", "640x480x8"}, "colour depth (8 bits, PseudoColor) cannot be drawn at"},
        {{"-screen", "0", "640x480x8", "-cc", "1"}, "colour depth (8 bits, GrayScale) cannot be drawn at"},
        {{"-screen", "0", "640x480x16"}, ""},
        {{"-screen", "0", "640x480x24"}, ""},
        {{"-screen", "0", "640x480x24", "-cc", "5"}, ""},
        {{"-screen", "0", "640x480x30"}, ""},
    };
    for (const Row& row : rows) {
        test_support::VirtualDisplay display(row.screen);
        ASSERT_FALSE(display.name().empty()) << display.failure();
        const std::string fault = client::colourFaultOfDisplay(display.name().c_str());
        if (row.fault.empty())
            EXPECT_EQ(fault, "") << ::testing::PrintToString(row.screen);
        else
            EXPECT_THAT(fault, HasSubstr(row.fault)) << ::testing::PrintToString(row.screen);
    }
    // A display nobody serves is Qt's to report.
    EXPECT_EQ(client::colourFaultOfDisplay("127.0.0.1:987"), "");
}

namespace {

// A stop signal, after which the main thread either never gets back to its event loop or lets
// the stop go through and then takes longer than the grace to end; with the stop and the alarm
// blocked by the starter, as a mask is inherited. A stop that never arrives ends with 3.
[[noreturn]] void stopWith(bool mainThreadStuck, bool blockedAtStart = false)
{
    const test_support::BlockedSignals blocked(blockedAtStart ? std::vector<int>{SIGTERM, SIGALRM} : std::vector<int>{});
    int argc = 1;
    char name[] = "client";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    auto quitOnSignal = std::make_unique<client::QuitOnSignal>(std::chrono::seconds(1));
    ::raise(SIGTERM);
    if (mainThreadStuck) {
        for (int second = 0; second < 10; ++second)
            ::sleep(1);
        std::exit(3);
    }
    quitOnSignal.reset();
    ::sleep(2);
    std::exit(0);
}

// The name ICU gives the folder of its data files below each ICU_DATA folder: "icudt", the major
// version of the ICU this process loaded, and "l" for little-endian data.
std::string icuDataFolderName()
{
    std::ifstream maps("/proc/self/maps");
    const std::string library = "libicuuc.so.";
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find(library);
        if (at != std::string::npos)
            return "icudt" + std::to_string(std::atoi(line.c_str() + at + library.size())) + "l";
    }
    return std::string();
}

// An ICU converter alias table whose sizes lie far past the file's end: ICU takes the sizes from
// the file and reads there.
std::string brokenConverterAliases()
{
    std::string data(32 + 9 * 4, '\0');
    const unsigned char header[] = {32,  0,   0xda, 0x27, 20, 0, 0, 0, 0, 0, 2, 0,
                                    'C', 'v', 'A',  'l',  3,  0, 1, 0};
    std::copy(std::begin(header), std::end(header), data.begin());
    data[32] = 8; // the table of contents' length, then its sizes
    for (std::size_t at = 36; at < data.size(); at += 4)
        data.replace(at, 4, "\xff\xff\xff\x7f");
    return data;
}

// Runs the entry's help in a child process that inherited an ICU_DATA folder others may add to,
// with a broken alias table in it.
void showHelpWithIcuDataOthersMayChange(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    ::chmod(folder.c_str(), 0777);
    const std::string data = folder + "/" + icuDataFolderName();
    ::mkdir(data.c_str(), 0700);
    test_support::writeFile(data + "/cnvalias.icu", brokenConverterAliases());
    ::setenv("ICU_DATA", folder.c_str(), 1);
    std::ostringstream out;
    test_support::exitRemovingTempFolders(
        client::runClient({"--help"}, &application::controller::createStartupTemplate, out, std::cerr));
}

} // namespace

// ICU reads its data from the folders ICU_DATA names at the first text conversion, which the
// start-up's first look at the program's path makes: a folder "su" without "-" handed on from
// another user, with his broken table in it, is dropped before that.
TEST(ClientEntryDeathTest, AnIcuDataFolderAnotherUserMayChangeIsDroppedBeforeTheFirstTextConversion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(icuDataFolderName(), "");
    const test_support::TempFolder folder;
    EXPECT_EXIT(showHelpWithIcuDataOthersMayChange(folder / "icu"), ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs the entry in a child process as the program's main does, with an inherited environment
// whose judging logs lines (an SSLKEYLOGFILE, a TMPDIR that names no folder), and ends with the
// entry's status when its standard output matches, else with 99 after showing that output.
void runMatchingStandardOutput(const std::vector<std::string>& arguments, const ::testing::Matcher<std::string>& out)
{
    const test_support::TempFolder folder;
    const std::string file = folder / "out.txt";
    ::setenv("SSLKEYLOGFILE", (folder / "keys").c_str(), 1);
    ::setenv("TMPDIR", "no/folder", 1);
    std::cout.flush();
    std::fflush(stdout); // what the test framework wrote before belongs to the terminal
    const int written = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (written < 0 || ::dup2(written, STDOUT_FILENO) != STDOUT_FILENO)
        test_support::exitRemovingTempFolders(2);
    const int status = client::runClient(arguments, &application::controller::createStartupTemplate, std::cout);
    std::cout.flush();
    std::fflush(stdout);
    const std::string text = test_support::readFile(file);
    if (!out.Matches(text)) {
        std::cerr << "the standard output " << ::testing::DescribeMatcher<std::string>(out) << ", but it is:\n"
                  << text << std::endl;
        test_support::exitRemovingTempFolders(99);
    }
    test_support::exitRemovingTempFolders(status);
}

} // namespace

// The environment is judged before the command line is read, but its log lines are the run's: a
// script reads the help's first line as the usage line, and a refused command line shows only its
// faults.
TEST(ClientEntryDeathTest, TheHelpAndARefusalComeWithoutTheLogLinesOfTheEnvironmentARunWritesThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        std::vector<std::string> arguments;
        int status;
        ::testing::Matcher<std::string> out;
    };
    const std::vector<Row> rows = {
        {{"--help"}, 0, ::testing::StartsWith("usage: client [--StartMode MODE]")},
        {{"--bogus"}, 1, ::testing::IsEmpty()},
        {{"--StartMode", "AsServiceRestarter", "--restartProgram", "/bin/true"},
         0,
         ::testing::AllOf(HasSubstr("SSLKEYLOGFILE is not used"), HasSubstr("TMPDIR is not used"))},
    };
    for (const Row& row : rows)
        EXPECT_EXIT(runMatchingStandardOutput(row.arguments, row.out), ::testing::ExitedWithCode(row.status), "")
            << ::testing::PrintToString(row.arguments);
}

TEST(ClientEntryDeathTest, AStopSignalEndsTheProcessAfterItsGraceWhenTheMainThreadIsStuck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopWith(true), ::testing::KilledBySignal(SIGALRM), "");
    EXPECT_EXIT(stopWith(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(stopWith(true, true), ::testing::KilledBySignal(SIGALRM), "") << "started with both blocked";
}

namespace {

// Whether a stop handler runs for the signal: the first stop arms the grace alarm.
bool stopsOn(int number)
{
    ::alarm(0);
    ::raise(number);
    return ::alarm(0) != 0;
}

} // namespace

// nohup starts its program with SIGHUP ignored, and a shell without job control starts a
// background job with SIGINT ignored: the terminal's end or its Ctrl-C is then not the
// client's. SIGTERM is always a stop.
TEST(QuitOnSignalTest, ATerminalSignalTheClientWasStartedWithIgnoredStaysIgnored)
{
    int argc = 1;
    char name[] = "client";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const struct {
        int number;
        bool ignoredAtStart;
        bool stops;
    } rows[] = {{SIGHUP, true, false}, {SIGINT, true, false}, {SIGTERM, true, true},
                {SIGHUP, false, true}, {SIGINT, false, true}, {SIGTERM, false, true}};
    for (const auto& row : rows) {
        struct sigaction before {};
        ::sigaction(row.number, nullptr, &before);
        ::signal(row.number, row.ignoredAtStart ? SIG_IGN : SIG_DFL);
        {
            client::QuitOnSignal quitOnSignal(std::chrono::seconds(30));
            EXPECT_EQ(stopsOn(row.number), row.stops) << ::strsignal(row.number) << " ignored " << row.ignoredAtStart;
        }
        struct sigaction after {};
        ::sigaction(row.number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, row.ignoredAtStart ? SIG_IGN : SIG_DFL) << "given back on its end";
        ::sigaction(row.number, &before, nullptr);
    }
}

// The headless process's terminal shows the lines the window writes, each change once.
TEST(ConnectionStateLinesTest, EachChangeOfStateOrErrorIsOneLine)
{
    std::ostringstream out;
    client::ConnectionStateLines lines({}, out);
    lines.start();
    lines.show(application::dm::OFFLINE, hx::NoError);
    lines.show(application::dm::CONNECTING, hx::NoError);
    lines.show(application::dm::OFFLINE, hx::sl_ServerCertificateCorrupted);
    lines.show(application::dm::OFFLINE, hx::sl_ServerCertificateCorrupted);
    lines.show(application::dm::ONLINE, hx::NoError);
    std::ostringstream error;
    error << hx::sl_ServerCertificateCorrupted;
    EXPECT_EQ(out.str(), "connection to the server: OFFLINE\n"
                         "connection to the server: CONNECTING\n"
                         "connection to the server: OFFLINE (" + error.str() + ")\n"
                         "connection to the server: ONLINE\n");
}

// The state lines and the log's records share the standard output: a state line goes out whole,
// also while another thread logs to it at the same moment.
TEST(ConnectionStateLinesTest, AStateLineStaysWholeBesideLogRecordsOnTheStandardOutput)
{
    const test_support::TempFolder folder;
    const std::string path = folder / "out.txt";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int terminal = ::dup(STDOUT_FILENO);
    ASSERT_EQ(::dup2(file, STDOUT_FILENO), STDOUT_FILENO);
    {
        hx::LogContainer log(hx::ToConsole, 31, nullptr);
        std::atomic<bool> shown{false};
        std::thread logger([&] {
            while (!shown)
                log.Print(hx::LogProfile, "%s", "LogProfile:34: set state to CONNECTED\n");
        });
        client::ConnectionStateLines lines({}, std::cout);
        for (int change = 0; change < 20000; ++change)
            lines.show(change % 2 ? application::dm::ONLINE : application::dm::OFFLINE, hx::NoError);
        shown = true;
        logger.join();
    }
    std::fflush(stdout);
    ::dup2(terminal, STDOUT_FILENO);
    ::close(terminal);
    ::close(file);

    std::istringstream written(test_support::readFile(path));
    int stateLines = 0;
    for (std::string line; std::getline(written, line);) {
        if (line.find("connection to the server:") == std::string::npos)
            continue;
        ++stateLines;
        ASSERT_TRUE(line == "connection to the server: ONLINE" || line == "connection to the server: OFFLINE")
            << "line " << stateLines << ": " << line;
    }
    EXPECT_EQ(stateLines, 20000);
}

} // namespace
