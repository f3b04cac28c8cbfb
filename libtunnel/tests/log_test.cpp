#include "support/FilesUpTo.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/Log.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tx {
namespace {

using test::LogCapture;
using test::TempFolder;
using test::readFile;
using ::testing::ElementsAre;

// Every line is shown unless a test sets a minimum of its own; what other suites of the same
// program left behind is put back afterwards.
class LogTest : public ::testing::Test {
protected:
    test::ScopedMinLogLevel level{0};
    LogCapture log;
};

TEST_F(LogTest, LineShowsLevelBaseNameLineAndParts)
{
    tx::log("/src/libtunnel/tunnel/Forwarder.cpp", 42, Notice, "Listening on", "127.0.0.1", 8022);
    tx::log("C:\\build\\tunnel\\Win.cpp", 7, Warn, "only");
    tx::log("plain.h", 1, Error, "A", "", "B", std::string(), -3);
    tx::log("x.cpp", 2, Debug, "Resolving ", "host");
    tx::log("x.cpp", 3, Info, 'c', true, static_cast<signed char>(-5), static_cast<unsigned long long>(-1));
    EXPECT_THAT(log.lines(), ElementsAre("[Notice][Forwarder.cpp:42] Listening on 127.0.0.1 8022",
                                         "[  Warn][Win.cpp:7] only",
                                         "[ Error][plain.h:1] A B -3",
                                         "[ Debug][x.cpp:2] Resolving  host",
                                         "[  Info][x.cpp:3] c 1 -5 18446744073709551615"));
}

TEST_F(LogTest, MinimumLevelFiltersAndUnknownLevelsShowAsUnknown)
{
    setMinLogLevel(3);
    for (int level = -1; level <= 5; ++level)
        tx::log("f.cpp", level, static_cast<LogLevel>(level), "level");
    setMinLogLevel(-1);
    tx::log("f.cpp", 9, static_cast<LogLevel>(-1), "negative");
    EXPECT_THAT(log.lines(), ElementsAre("[  Warn][f.cpp:3] level", "[ Error][f.cpp:4] level",
                                         "[Unknown][f.cpp:5] level", "[Unknown][f.cpp:9] negative"));
}

TEST_F(LogTest, ADroppedLineDoesNotEvenBuildItsParts)
{
    setMinLogLevel(Notice);
    int built = 0;
    const auto part = [&built] { return ++built; };
    TX_LOG(Debug, "dropped", part());
    TX_LOG(Notice, "kept", part());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(LogTest, StreamedPartsUseTheirOwnOutput)
{
    const ErrorMessage failure = ErrorMessage(error::HttpTransferError, "T").prepend(error::TunnelHttpError, "U");
    TX_LOG(Error, "failed:", failure);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(R"(\[ Error\]\[log_test\.cpp:[0-9]+\] failed: Err 15 U)"));
    EXPECT_EQ(lines[1], "Was: Err 2 T");
    EXPECT_EQ(lines[2], "");
}

TEST_F(LogTest, EachLineIsOnDiskWhenTheCallReturns)
{
    tx::log("f.cpp", 1, Info, "first");
    EXPECT_EQ(log.lines().size(), 1u);
    tx::log("f.cpp", 2, Info, "second");
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(LogTest, LinesOfSeveralThreadsNeverMix)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                tx::log("mt.cpp", t, Info, std::string(50, static_cast<char>('a' + t)), i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const std::regex wellFormed(R"(\[  Info\]\[mt\.cpp:([0-3])\] (a{50}|b{50}|c{50}|d{50}) [0-9]+)");
    const auto lines = log.lines();
    EXPECT_EQ(lines.size(), 800u);
    for (const auto& line : lines)
        ASSERT_TRUE(std::regex_match(line, wellFormed)) << line;
}

class LogFileTest : public ::testing::Test {
protected:
    void TearDown() override { setLogfile(""); }
    test::ScopedMinLogLevel level{0};
    TempFolder folder;
};

TEST_F(LogFileTest, SwitchingEmptiesTheNewFileAndLeavesTheOldOne)
{
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    ASSERT_TRUE(setLogfile(first));
    tx::log("f.cpp", 1, Info, "one");
    ASSERT_TRUE(setLogfile(first)); // same name: kept open, not emptied
    tx::log("f.cpp", 2, Info, "two");
    ASSERT_TRUE(setLogfile(second));
    tx::log("f.cpp", 3, Info, "three");
    EXPECT_EQ(readFile(first), "[  Info][f.cpp:1] one\n[  Info][f.cpp:2] two\n");
    EXPECT_EQ(readFile(second), "[  Info][f.cpp:3] three\n");

    ASSERT_TRUE(setLogfile(first)); // a new start empties the file
    EXPECT_EQ(readFile(first), "");
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, EmptyNameMeansStandardError)
{
    EXPECT_TRUE(setLogfile(""));
    ASSERT_TRUE(setLogfile(folder.file("log.txt")));
    EXPECT_TRUE(setLogfile(""));
    ::testing::internal::CaptureStderr();
    tx::log("f.cpp", 5, Warn, "to stderr");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[  Warn][f.cpp:5] to stderr\n");
    EXPECT_EQ(readFile(folder.file("log.txt")), "");
}

TEST_F(LogFileTest, UnopenableFileFailsEveryTimeAndLogsGoToStandardError)
{
    const std::string missing = folder.file("no/such/folder.txt");
    EXPECT_FALSE(setLogfile(missing));
    EXPECT_FALSE(setLogfile(missing)); // asking again is no success either
    ::testing::internal::CaptureStderr();
    tx::log("f.cpp", 6, Error, "still visible");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ Error][f.cpp:6] still visible\n");
}

TEST_F(LogFileTest, SymbolicLinkIsNotFollowed)
{
    const std::string victim = folder.file("victim.txt");
    const std::string planted = folder.file("log.txt");
    {
        std::ofstream(victim) << "precious";
    }
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    EXPECT_FALSE(setLogfile(planted));
    tx::log("f.cpp", 1, Error, "not into the victim");
    EXPECT_EQ(readFile(victim), "precious");
}

TEST_F(LogFileTest, PlantedPipeIsRefusedWithoutBlocking)
{
    const std::string planted = folder.file("log.txt");
    ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    EXPECT_FALSE(setLogfile(planted));
    // Whoever planted it reads there: the open would find its reader, and still no line comes.
    const int reader = ::open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(setLogfile(planted));
    tx::log("f.cpp", 1, Error, "not for the pipe's reader");
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "no writer ever held the pipe";
    ::close(reader);
}

// A log file on a disk that fills up (here the file-size limit, which the capture of the
// standard error is under as well) lost every later line without a word anywhere: the standard
// error names it once, until the file takes a line again, and the lines go on into the file
// once it has room.
TEST_F(LogFileTest, AFileThatStopsTakingLinesIsNamedOnceOnTheStandardError)
{
    const std::string file = folder.file("log.txt");
    ASSERT_TRUE(setLogfile(file));
    ::testing::internal::CaptureStderr();
    {
        const test_support::FilesUpTo disk(1000);
        for (int i = 0; i < 100; ++i)
            tx::log("f.cpp", 1, Info, "a line the disk refuses");
    }
    tx::log("f.cpp", 2, Info, "room again");
    {
        const test_support::FilesUpTo disk(1000);
        tx::log("f.cpp", 3, Info, "refused again");
    }
    const std::string shown = ::testing::internal::GetCapturedStderr();
    const std::string note = "The log file " + file + " can no longer be written: File too large\n";
    EXPECT_EQ(shown, note + note);
    EXPECT_NE(readFile(file).find("[  Info][f.cpp:2] room again\n"), std::string::npos) << readFile(file);
}

// The log file's name comes from the command line or the standard input: its line breaks and
// terminal controls are escaped in the line that names it, letters beyond ASCII kept as they are.
TEST_F(LogFileTest, TheLineNamingARefusingFileKeepsItsNameOnOneLine)
{
    const std::string file = folder.file("log\n\x1b[2J\xc3\xa4.txt");
    ASSERT_TRUE(setLogfile(file));
    ::testing::internal::CaptureStderr();
    {
        const test_support::FilesUpTo disk(1000);
        for (int i = 0; i < 100; ++i)
            tx::log("f.cpp", 1, Info, "a line the disk refuses");
    }
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "The log file " + folder.file("log\\n\\x1b[2J\xc3\xa4.txt") +
                         " can no longer be written: File too large\n");
}

// What the standard error said of one file says nothing of the next: a file set up after one
// that refused is named when it refuses its first line as well. The standard error goes into a
// pipe here, which the disk's limit does not reach.
TEST_F(LogFileTest, ANewFileIsNamedWhenItRefusesAfterTheOldOneWasNamed)
{
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    ASSERT_TRUE(setLogfile(first));
    int shown[2] = {-1, -1};
    ASSERT_EQ(::pipe(shown), 0);
    const int standardError = ::dup(STDERR_FILENO);
    ::dup2(shown[1], STDERR_FILENO);
    {
        const test_support::FilesUpTo disk(0);
        tx::log("f.cpp", 1, Info, "a line the disk refuses");
        EXPECT_TRUE(setLogfile(second));
        tx::log("f.cpp", 2, Info, "a line the disk refuses");
    }
    ::dup2(standardError, STDERR_FILENO);
    ::close(standardError);
    ::close(shown[1]);
    std::string text(4096, '\0');
    const ssize_t length = ::read(shown[0], text.data(), text.size());
    ::close(shown[0]);
    text.resize(static_cast<size_t>(std::max<ssize_t>(length, 0)));
    EXPECT_EQ(text, "The log file " + first + " can no longer be written: File too large\n" + "The log file " +
                        second + " can no longer be written: File too large\n");
}

TEST(ErrorMessageTest, PrintsCodeTextAndDetails)
{
    auto print = [](const ErrorMessage& message) {
        std::ostringstream out;
        out << message;
        return out.str();
    };
    EXPECT_EQ(print(ErrorMessage()), "NoError");
    EXPECT_EQ(print(ErrorMessage(error::NoError, "fine")), "NoError fine");
    EXPECT_EQ(print(ErrorMessage(error::EndOfFile)), "Err 12");
    EXPECT_EQ(print(ErrorMessage(error::SocketClosed, "", "hidden without text")), "Err 13");
    EXPECT_EQ(print(ErrorMessage(error::ListenError, "bind: in use", "earlier")), "Err 7 bind: in use\nearlier");
}

TEST(ErrorMessageTest, PrependKeepsTheHistory)
{
    const ErrorMessage lower(error::HttpTransferError, "T");
    const ErrorMessage wrapped = lower.prepend(error::TunnelHttpError, "U");
    EXPECT_EQ(wrapped.code, error::TunnelHttpError);
    EXPECT_EQ(wrapped.text, "U");
    EXPECT_EQ(wrapped.details, "Was: Err 2 T\n");
    const ErrorMessage twice = wrapped.prepend(error::BadTunnelReply, "V");
    EXPECT_EQ(twice.details, "Was: Err 15 U\nWas: Err 2 T\n");
}

} // namespace
} // namespace tx
