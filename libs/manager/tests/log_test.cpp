#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"
#include "io/CommandLineWords.h"
#include "io/File.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "log/LogContainer.h"
#include "io/SettingsPersister.h"
#include "io/unix/WriteFailureSignals.h"
#include "log/SessionLog.h"
#include "support/CompiledLocale.h"
#include "support/Nobody.h"
#include "support/ScopedZone.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hx;
using test_support::EnvGuard;
using test_support::TempFolder;
using test_support::readFile;
using test_support::writeFile;

namespace {

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// The head of a record at that level when count records of it were counted before.
std::string head(const char* level, int count)
{
    return std::string(level) + ":" + std::to_string(count) + ": ";
}

// While it lives, this process's files may not grow beyond the size, and a write past it fails
// (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t size) : mSignal(::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &mLimit);
        const rlimit lowered{static_cast<rlim_t>(size), mLimit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mLimit);
        ::signal(SIGXFSZ, mSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mLimit{};
    sighandler_t mSignal;
};

// Runs the library with the given command line, the shared root pointed at a temporary folder.
class LoggingProcess : public testing::Test {
protected:
    // Whether the child, started with the arguments and its log file at file, ended well; the
    // text of that file then.
    bool childLoggedWith(const std::string& file, const std::vector<std::string>& arguments, std::string* text)
    {
        const int result = test_support::rerunTestProgram(
            "LoggingChild.WritesOneRecord", {{"MELKO_CHILD_LOG_FILE", file}, {"MELKO_SHARED_ROOT", root.path()}},
            arguments);
        *text = readFile(file);
        return result == 0;
    }
    void start(const std::string& commandLine)
    {
        setenv("MELKO_SHARED_ROOT", root.path().c_str(), 1);
        commandLineInterface::globalInstance(commandLine.c_str());
        ASSERT_EQ(InitializeManager(), NoError);
    }
    // The words as a process receives them, the program first.
    void startWith(const std::vector<std::string>& words)
    {
        setenv("MELKO_SHARED_ROOT", root.path().c_str(), 1);
        commandLineInterface given(words, nullptr, false);
        commandLineInterface::globalInstance(given);
        ASSERT_EQ(InitializeManager(), NoError);
    }
    void TearDown() override
    {
        if (IsManagerInitialized())
            ReleaseManager();
    }
    std::string logFolder() const { return root.path() + "/quvenal/melko/Logging"; }

    TempFolder root;
    EnvGuard sharedRoot{"MELKO_SHARED_ROOT"};
};

// The C library's text for an error number in the language of the environment's locale, as a Qt
// child process says it: this test process never takes that locale itself.
std::string errorTextOfTheEnvironment(int error)
{
    const locale_t environment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!environment)
        return std::strerror(error);
    const std::string text = strerror_l(error, environment);
    freelocale(environment);
    return text;
}

} // namespace

TEST_F(LoggingProcess, EnableLogWritesTheFileAndSessionRecords)
{
    writeFile(root / "nested.txt", "--enableLog 2 31 // file, every level\n-I opts.txt\n");
    writeFile(root / "opts.txt", "/* logging\n options */ -I = " + (root / "nested.txt") + ";\n");
    // The counts run for the whole process, across earlier starts of the log.
    const int errors = LogContainer::countLogEvents[LogError].load();
    start("-I " + (root / "opts.txt"));
    EXPECT_TRUE(FullLog::IsToFile());
    FullLog(LogError) << "first error" << std::endl;
    FullLog(LogRaw) << "raw line\n";
    FullLog(LogVerbose) << "too verbose for 31\n";
    FullLogSecure(LogError) << "--net.ProxyPassword hunter2\n";
    const std::string logFile = FullLog::logFile();
    ASSERT_EQ(ReleaseManager(), NoError);

    std::ostringstream expectedName;
    expectedName << "log ";
    sessionStartTime(expectedName) << " " << getpid() << ".txt";
    std::string name = expectedName.str();
    std::replace(name.begin(), name.end(), ':', '_');
    EXPECT_EQ(logFile, name);

    const std::string text = readFile(logFolder() + "/" + logFile);
    const std::string firstLine = text.substr(0, text.find('\n'));
    EXPECT_EQ(firstLine, LogCleaner().cleanArguments(io::getCommandLineWords()));
    EXPECT_NE(text.find(" \r\n"), std::string::npos); // a time line
    // the start record of the session describes the process first, which reports an error
    EXPECT_NE(text.find(head("LogError", errors) + "libs/manager/src/threading/unix/ProcessOptions_unix("),
              std::string::npos);
    EXPECT_NE(text.find(head("LogError", errors + 1) + "first error\n"), std::string::npos);
    EXPECT_NE(text.find("\nraw line\n"), std::string::npos);
    EXPECT_EQ(text.find("too verbose"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find(head("LogError", errors + 2) + "--net.ProxyPassword"), std::string::npos);

    const std::string sessions = readFile(logFolder() + "/sessions.txt");
    const std::string pid = "process: " + std::to_string(getpid());
    EXPECT_EQ(sessions.find("start session: "), 0u);
    EXPECT_NE(sessions.find("stop session: "), std::string::npos);
    EXPECT_NE(sessions.find(pid + " elevated") == std::string::npos ? sessions.find(pid) : 0, std::string::npos);
    EXPECT_NE(sessions.find("; log file: '" + logFile + "'\n"), std::string::npos);
}

// Khmer's and Tibetan's date and time run past the 79 bytes the start time may take: the start
// time is then the plain form, so that each start's log keeps a name of its own (one of an
// earlier start with the same process id is not emptied) and its session records their time.
TEST(LogStartTime, UnderALocaleWithALongDateIsThePlainFormToTheSecond)
{
    const test_support::ScopedZone utc("UTC0");
    for (const char* language : {"km_KH", "bo_CN"}) {
        const test_support::LongDateLocale locale(language);
        if (!locale.active())
            GTEST_SKIP() << locale.whyNot();
        EXPECT_EQ(startTimeText(1798826400), "Fri Jan  1 18:00:00 2027") << language;
        EXPECT_EQ(startTimeText(1798826401), "Fri Jan  1 18:00:01 2027") << language;
    }
}

// A locale whose date and time fit keeps its own form.
TEST(LogStartTime, UnderAnOrdinaryLocaleIsTheLocalesOwnForm)
{
    const test_support::ScopedZone utc("UTC0");
    const test_support::CompiledLocale german(LC_TIME, "de_DE");
    if (!german.active())
        GTEST_SKIP() << german.whyNot();
    EXPECT_EQ(startTimeText(1798826400).rfind("Fr 01 Jan 2027 18:00:00", 0), 0u) << startTimeText(1798826400);
}

// Names given on the command line are taken as they are, also with characters at which a line
// of an option file is split or cut: the log neither goes elsewhere nor stays off.
TEST_F(LoggingProcess, LogFolderAndFileNamesKeepEveryCharacter)
{
    const std::pair<const char*, const char*> names[] = {
        {"a,b", "log.txt"}, {"x//y", "log.txt"}, {"p;q", "client(1).txt"}, {"tab\there", "+x.txt"},
        {"plain", "=y|z.txt"},
    };
    for (const auto& [folder, file] : names) {
        startWith({"client", "--sessionLogPath", root / folder, "--enableLog", "2", "31", file});
        FullLog(LogError) << "into " << folder << "\n";
        ASSERT_EQ(ReleaseManager(), NoError);
        EXPECT_NE(readFile(root / folder + "/" + file).find("into " + std::string(folder) + "\n"), std::string::npos)
            << folder << "/" << file;
    }

    // An argument that reads as options, given in quotation marks in an option file.
    writeFile(root / "opts.txt", "--enableLog 2 31 \"-dash.txt\"\n");
    startWith({"client", "--sessionLogPath", root / "plain", "-I", root / "opts.txt"});
    FullLog(LogError) << "into dash\n";
    ASSERT_EQ(ReleaseManager(), NoError);
    EXPECT_NE(readFile(root / "plain/-dash.txt").find("into dash\n"), std::string::npos);
}

// The first line of a log file is the command line the process was started with, its password
// hidden, even though the program built its Qt application without the arguments.
TEST_F(LoggingProcess, TheFirstLineIsTheProcesssOwnCommandLine)
{
    const std::string file = root / "first.txt";
    const std::vector<std::string> arguments = {"--someOption", "x", "--enableLog", "2", "31", "f.txt", "user",
                                                "Qx7pa Zr9ss"};
    std::string text;
    ASSERT_TRUE(childLoggedWith(file, arguments, &text));
    const std::string firstLine = text.substr(0, text.find('\n'));
    EXPECT_NE(firstLine.find(" --gtest_filter=LoggingChild.WritesOneRecord --someOption x --enableLog 2 31 f.txt user " +
                             std::string(cReplacement)),
              std::string::npos)
        << firstLine;
    EXPECT_EQ(firstLine.find("Qx7"), std::string::npos) << firstLine;
    EXPECT_EQ(firstLine.find("Zr9"), std::string::npos) << firstLine;
    EXPECT_NE(text.find("from the child\n"), std::string::npos) << text;
}

// A word with a line break stays on the command line's line: it neither puts a text of its own
// at the top of the log nor hides the file from the next start, which takes the same file again.
TEST_F(LoggingProcess, LineBreaksInTheWordsKeepTheFirstLineOneLine)
{
    const std::string file = root / "f.txt";
    const std::vector<std::string> arguments = {"--displayName", "Bo\nFri Jan  1 00:00:00 2027, fake", "x\ry\r\n"};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        std::string text;
        ASSERT_TRUE(childLoggedWith(file, arguments, &text));
        const std::string firstLine = text.substr(0, text.find('\n'));
        const std::string ending = " --displayName \"Bo\\nFri Jan  1 00:00:00 2027, fake\" x\\ry\\r\\n";
        EXPECT_EQ(firstLine.size() >= ending.size() ? firstLine.substr(firstLine.size() - ending.size()) : firstLine,
                  ending);
        EXPECT_EQ(firstLine.find('\r'), std::string::npos) << firstLine;
        EXPECT_NE(text.find("from the child\n"), std::string::npos) << text;
        EXPECT_FALSE(test_support::existsNoFollow(root / "f~1.txt"));
    }
}

// The session index holds one line per start and stop, also for a log name with a line break.
TEST_F(LoggingProcess, ALogNameWithALineBreakKeepsEachSessionRecordOneLine)
{
    startWith({"client", "--enableLog", "2", "31", "f\nstop session forged.txt"});
    ASSERT_EQ(ReleaseManager(), NoError);
    std::istringstream sessions(readFile(logFolder() + "/sessions.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(sessions, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("start session: "), 0u) << lines[0];
    EXPECT_EQ(lines[1].find("stop session: "), 0u) << lines[1];
    for (const std::string& line : lines)
        EXPECT_NE(line.find("; log file: 'f\\nstop session forged.txt'"), std::string::npos) << line;
}

// A log whose writer thread cannot be made (a process limit) is written by the threads that log:
// the record and the session's stop reach their files, and the missing writer is said once on
// standard error. The child takes the limit as nobody when the test is root.
TEST_F(LoggingProcess, ALogWithoutItsWriterThreadIsWrittenByTheThreadsThatLog)
{
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(root.path().c_str(), 65534, 65534), 0);
    }
    const std::string file = root / "limited.txt";
    testing::internal::CaptureStderr();
    const int result = test_support::rerunTestProgram(
        "LoggingChild.WritesOneRecord",
        {{"MELKO_CHILD_LOG_FILE", file}, {"MELKO_SHARED_ROOT", root.path()}, {"MELKO_CHILD_NO_THREADS", "1"}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << said;
    EXPECT_NE(readFile(file).find("from the child\n"), std::string::npos) << readFile(file);
    const std::string writerless = "the log writer thread could not be started: ";
    const size_t at = said.find(writerless);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string line = said.substr(at, said.find('\n', at) - at);
    const std::string ending = "/limited.txt is written by the threads that log";
    EXPECT_TRUE(line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << line;
    EXPECT_EQ(said.find(writerless, at + 1), std::string::npos) << said;
    EXPECT_NE(readFile(root / "sessions.txt").find("stop session: "), std::string::npos);
}

// Each process adds its records to "sessions.txt" with an open of its own. Under a umask that
// takes the owner's own bits the file was made 0400 or 0000, and a user who is no root lost the
// stop record of the start that made it and every record of later starts.
TEST_F(LoggingProcess, SessionRecordsOfAUserWhoIsNoRootAreKeptWhateverTheUmask)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    ASSERT_TRUE(test_support::handFolderTo(root.path(), test_support::cNobody, 0700));
    for (const char* mask : {"277", "777"}) {
        SCOPED_TRACE(mask);
        const std::string folder = root / mask;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(folder, test_support::cNobody, 0700));
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(test_support::rerunTestProgram("LoggingChild.WritesOneRecord",
                                                     {{"MELKO_CHILD_LOG_FILE", folder + "/log" + std::to_string(start)},
                                                      {"MELKO_SHARED_ROOT", root.path()},
                                                      {"MELKO_CHILD_UMASK_AS_NOBODY", mask}}),
                      0);
        const std::string records = readFile(folder + "/sessions.txt");
        for (const std::string kind : {"start session: ", "stop session: "}) {
            size_t count = 0;
            for (size_t at = records.find(kind); at != std::string::npos; at = records.find(kind, at + 1))
                ++count;
            EXPECT_EQ(count, 2u) << kind << "\n" << records;
        }
        EXPECT_EQ(test_support::modeOf(folder + "/sessions.txt"), 0600u);
    }
}

// The process of the first-line test, in a second process: it builds its Qt application the
// way the client does and logs to the file it is given; at a process limit of 0 when asked.
TEST(LoggingChild, WritesOneRecord)
{
    const char* file = std::getenv("MELKO_CHILD_LOG_FILE");
    if (!file)
        GTEST_SKIP() << "played by a second process of LoggingProcess";
    if (const char* mask = std::getenv("MELKO_CHILD_UMASK_AS_NOBODY")) {
        ASSERT_TRUE(test_support::becomeNobody());
        ::umask(static_cast<mode_t>(std::strtoul(mask, nullptr, 8)));
    }
    std::optional<test_support::NoNewThreads> limit;
    if (std::getenv("MELKO_CHILD_NO_THREADS")) {
        ASSERT_TRUE(test_support::bindToTheProcessLimit());
        ASSERT_TRUE(limit.emplace().taken());
    }
    int noArguments = 0;
    QCoreApplication application(noArguments, nullptr);
    commandLineInterface::globalInstance(("--enableLog 2 31 " + std::string(file)).c_str());
    ASSERT_EQ(InitializeManager(), NoError);
    FullLog(LogError) << "from the child\n";
    ASSERT_EQ(ReleaseManager(), NoError);
}

// A log file that meets the file-size limit in a process that ignores the write-failure signals,
// as the programs do from their start: the process lives on to its regular end, the failed write
// is said once on standard error with its cause, and the session index gets the stop record.
TEST_F(LoggingProcess, ALogPastTheFileSizeLimitIsSaidOnceAndTheProcessEndsRegularly)
{
    testing::internal::CaptureStderr();
    const int result = test_support::rerunTestProgram(
        "LoggingChild.FillsItsLogPastTheFileSizeLimit",
        {{"MELKO_CHILD_FULL_LOG", "limited.txt"}, {"MELKO_SHARED_ROOT", root.path()}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << said;
    const std::string unwritten = "the log file cannot be written: ";
    const size_t at = said.find(unwritten);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string line = said.substr(at, said.find('\n', at) - at);
    const std::string ending = "/limited.txt: " + errorTextOfTheEnvironment(EFBIG);
    EXPECT_TRUE(line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << line;
    EXPECT_EQ(said.find(unwritten, at + 1), std::string::npos) << said;
    EXPECT_LE(readFile(logFolder() + "/limited.txt").size(), 4096u);
    EXPECT_NE(readFile(logFolder() + "/sessions.txt").find("stop session: "), std::string::npos);
}

// The child of the file-size test: 16 KiB of lines into a log that may hold 4 KiB.
TEST(LoggingChild, FillsItsLogPastTheFileSizeLimit)
{
    const char* file = std::getenv("MELKO_CHILD_FULL_LOG");
    if (!file)
        GTEST_SKIP() << "played by a second process of LoggingProcess";
    io::ignoreWriteFailureSignals();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int noArguments = 0;
    QCoreApplication application(noArguments, nullptr);
    commandLineInterface::globalInstance(("--enableLog 2 31 " + std::string(file)).c_str());
    ASSERT_EQ(InitializeManager(), NoError);
    const std::string line(79, 'x');
    for (int n = 0; n < 200; ++n) {
        FullLog(LogError) << line << "\n";
        if (n % 20 == 0) // several batches, each flushed
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ReleaseManager(), NoError);
}

// A session index whose room ends inside the next record, as on a nearly full disk: the record
// is taken back rather than left cut short, the error names the cause, and the next record, once
// there is room, starts on a line of its own.
TEST_F(LoggingProcess, ASessionRecordWithoutRoomIsTakenBackAndTheNextStartsOnItsOwnLine)
{
    std::filesystem::create_directories(logFolder());
    const std::string index = logFolder() + "/sessions.txt";
    std::string earlier;
    for (int n = 0; n < 80; ++n)
        earlier += "start session: an earlier record of another process, one of many in the index\n";
    writeFile(index, earlier);
    start("--enableLog 2 31");
    const std::string before = readFile(index);
    {
        const FileSizeLimit room(before.size() + 20);
        SessionLog::reportStartSession();
        EXPECT_EQ(readFile(index), before);
    }
    SessionLog::reportStartSession();
    const std::string after = readFile(index);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.find("start session: ", before.size()), before.size()) << after.substr(before.size());
    EXPECT_EQ(after.back(), '\n');
    const std::string logFile = FullLog::logFile();
    ASSERT_EQ(ReleaseManager(), NoError);
    const std::string expected = std::string("the session record could not be written whole: ") + std::strerror(EFBIG);
    EXPECT_NE(readFile(logFolder() + "/" + logFile).find(expected), std::string::npos);
}

// Processes that log into one folder take turns at the session index, so that a record taken
// back after a short write cuts nothing another process appended meanwhile; a holder that keeps
// the index locked delays a record only for a moment.
TEST_F(LoggingProcess, ASessionRecordWaitsItsTurnAtTheIndexButNotForGood)
{
    start("--enableLog 2 31");
    const std::string index = logFolder() + "/sessions.txt";
    const std::string before = readFile(index);
    const int holder = ::open(index.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto record = std::async(std::launch::async, [] { SessionLog::reportStartSession(); });
    EXPECT_EQ(record.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(readFile(index), before);
    ::flock(holder, LOCK_UN);
    record.get();
    EXPECT_EQ(readFile(index).find("start session: ", before.size()), before.size());

    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    SessionLog::reportStopSession();
    EXPECT_NE(readFile(index).find("stop session: ", before.size()), std::string::npos);
    ::close(holder);
    ASSERT_EQ(ReleaseManager(), NoError);
}

TEST_F(LoggingProcess, AGivenLogFolderKeepsItsModeAndNewFoldersGet0755)
{
    const std::pair<const char*, unsigned> givenFolders[] = {{"shared", 01777}, {"private", 0700}};
    for (const auto& [name, mode] : givenFolders) {
        const std::string folder = root / name;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        start("--enableLog 2 1 " + folder + "/mine.txt");
        FullLog(LogError) << "into " << name << "\n";
        ASSERT_EQ(ReleaseManager(), NoError);
        EXPECT_EQ(test_support::modeOf(folder), mode) << name;
        EXPECT_NE(readFile(folder + "/mine.txt").find(std::string("into ") + name), std::string::npos);
    }

    const mode_t umaskBefore = umask(077);
    start("--enableLog 2 1 " + (root / "made/logs") + "/mine.txt");
    umask(umaskBefore);
    ASSERT_EQ(ReleaseManager(), NoError);
    EXPECT_EQ(test_support::modeOf(root / "made"), 0755u);
    EXPECT_EQ(test_support::modeOf(root / "made/logs"), 0755u);
    EXPECT_EQ(test_support::modeOf(root.path()), 0700u) << "the existing parent is left alone";
}

// A log folder may be shared with other users, who may plant anything at "sessions.txt": a start
// neither waits on a pipe there nor writes through a link, and each record it drops says so in
// the log.
TEST_F(LoggingProcess, SessionRecordsAreNeitherHeldNorWrittenThroughByWhatOthersPlant)
{
    TempFolder outside;
    const std::string victim = outside / "notes.txt";
    const std::string dangling = outside / "created-by-link";
    const std::string sessions = logFolder() + "/sessions.txt";
    ASSERT_EQ(io::CreatePath(logFolder(), false), NoError);
    struct Plant {
        const char* what;
        std::function<void()> plant;
    };
    const Plant plants[] = {
        {"a link to a file", [&] { ASSERT_EQ(symlink(victim.c_str(), sessions.c_str()), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(symlink(dangling.c_str(), sessions.c_str()), 0); }},
        {"a pipe nobody reads", [&] { ASSERT_EQ(mkfifo(sessions.c_str(), 0622), 0); }},
        {"a pipe someone reads", [&] { ASSERT_EQ(mkfifo(sessions.c_str(), 0622), 0); }},
    };
    int row = 0;
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        writeFile(victim, "my private notes\n");
        plant.plant();
        // A reader held open lets an open for writing succeed at once.
        const int reader = row == 3 ? open(sessions.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const std::string logFile = logFolder() + "/row" + std::to_string(++row) + ".txt";
        auto logged = std::async(std::launch::async, [&] {
            start("--enableLog 2 31 " + logFile);
            FullLog(LogError) << "a record\n";
            ReleaseManager();
        });
        const bool returned = logged.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the start waits on the pipe";
        // A reader lets the held start go on, and stays for the stop record.
        const int release = returned ? -1 : open(sessions.c_str(), O_RDONLY | O_NONBLOCK);
        logged.wait();
        if (release >= 0)
            close(release);
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the pipe received a record";
            close(reader);
        }
        EXPECT_EQ(readFile(victim), "my private notes\n");
        EXPECT_FALSE(test_support::existsNoFollow(dangling));
        const std::string text = readFile(logFile);
        EXPECT_NE(text.find("no session record in '"), std::string::npos) << text;
        ASSERT_EQ(unlink(sessions.c_str()), 0);
    }
}

TEST_F(LoggingProcess, WithoutEnableLogNothingIsWritten)
{
    start("--other 1");
    FullLog(LogException) << "nowhere\n";
    EXPECT_FALSE(FullLog::IsToFile());
    ReleaseManager();
    EXPECT_TRUE(filesIn(logFolder()).empty());
}

TEST_F(LoggingProcess, LevelsHeadsAndCounts)
{
    start("--enableLog 4 1");
    // The counts run for the whole process, across earlier starts of the log.
    const int exceptions = FullLog::NumberExceptions();
    const int errors = FullLog::NumberErrors();
    testing::internal::CaptureStdout();
    FullLog(LogException) << "zero\n";
    FullLog(LogProfile) << "dropped\n";
    FullLog(3) << "odd\n";
    FullLog(LogError) << "one\n";
    FullLog(LogError) << "two\n";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(head("LogException", exceptions) + "zero\n"), std::string::npos);
    EXPECT_EQ(out.find("dropped"), std::string::npos);
    EXPECT_EQ(out.find("odd"), std::string::npos); // 3 is above the threshold 1
    EXPECT_NE(out.find(head("LogError", errors) + "one\n"), std::string::npos);
    EXPECT_NE(out.find(head("LogError", errors + 1) + "two\n"), std::string::npos);
    EXPECT_EQ(FullLog::NumberErrors(), errors + 2);
}

// A record longer than a line may be is cut, and still ends its line: the next record starts a
// line of its own rather than run on behind the cut one, and the cut splits no character (of two
// records of umlauts one byte apart, one is cut inside a character where a cut by bytes falls).
// A printf-formatted record, which has no head, is cut the same way.
TEST_F(LoggingProcess, ACutRecordStillEndsItsLineAndSplitsNoCharacter)
{
    start("--enableLog 4 1");
    const int errors = FullLog::NumberErrors();
    std::string umlauts;
    for (int i = 0; i < 40000; ++i)
        umlauts += "\xc3\xa4";
    testing::internal::CaptureStdout();
    FullLog(LogError) << std::string(70000, 'x') << "\n";
    FullLog(LogError) << std::string(70000, 'y');
    FullLog(LogError) << umlauts << "\n";
    FullLog(LogError) << "z" << umlauts << "\n";
    FullLog{LogError}("printf: %s\n", umlauts.c_str());
    FullLog(LogError) << "next\n";
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    for (std::size_t from = 0, end = out.find('\n'); end != std::string::npos; from = end + 1, end = out.find('\n', from))
        lines.push_back(out.substr(from, end - from));
    const struct {
        const char* name;
        std::string begins;
    } cuts[] = {
        {"a line of x", head("LogError", errors) + "x"},
        {"a record without line end", head("LogError", errors + 1) + "y"},
        {"umlauts", head("LogError", errors + 2) + "\xc3\xa4"},
        {"umlauts one byte on", head("LogError", errors + 3) + "z\xc3\xa4"},
        {"printf-formatted", "printf: \xc3\xa4"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& one) {
            return one.find(cut.begins) != std::string::npos;
        });
        ASSERT_NE(line, lines.end());
        EXPECT_LE(line->size() + 1, LogContainer::kMaxLineLength) << "the line with its end is as long as a line may be";
        EXPECT_EQ(line->find("LogError", line->find(cut.begins) + 1), std::string::npos) << "another record on the line";
        const QString decoded = QString::fromUtf8(line->data(), static_cast<int>(line->size()));
        EXPECT_FALSE(decoded.contains(QChar::ReplacementCharacter)) << "a character split";
    }
    // The printf-formatted record took no number, having no head.
    EXPECT_NE(out.find("\n" + head("LogError", errors + 4) + "next\n"), std::string::npos);
}

TEST_F(LoggingProcess, RecordsKeepTheErrorNumber)
{
    start("--enableLog 4 15");
    const int infos = FullLog::NumberInfos();
    testing::internal::CaptureStdout();
    errno = EACCES;
    {
        FullLog record(LogInfo);
        record << "text\n";
        errno = 0;
    }
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(head("LogInfo", infos) + "text\n"), std::string::npos);
}

TEST(LogTest, RecordsBeforeTheLibraryStartWriteNothing)
{
    errno = ENOENT;
    FullLog(LogException) << "early";
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(FullLog::isStarted());
}

TEST(LogTest, NumberedFileNames)
{
    EXPECT_EQ(LogContainer::numberedName("log.txt", 1), "log~1.txt");
    EXPECT_EQ(LogContainer::numberedName("/var/x.d/log", 1), "/var/x.d/log~1");
    EXPECT_EQ(LogContainer::numberedName("plain", 2), "plain~2");
    EXPECT_EQ(LogContainer::numberedName("log.txt", 0), "log.txt");
}

TEST(LogTest, FileInUseGetsANumberedName)
{
    TempFolder folder;
    SmartPtr<io::File> holder(new io::File);
    ASSERT_TRUE(holder->Open(folder / "log.txt", "we"));
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "log.txt", "", "", "");
        container.Print(LogError, "%s", "line\n");
    }
    const std::string numbered = readFile(folder / "log~1.txt");
    EXPECT_NE(numbered.find("\nline\n") == std::string::npos ? numbered.find("line\n") : 0, std::string::npos);
    EXPECT_EQ(numbered.substr(0, numbered.find('\n')), LogCleaner().cleanArguments(io::getCommandLineWords()));
}

// A killed run's log keeps its lock companion; the next log in the folder removes it, and only
// it: a held companion, companions of files of other kinds and what is no regular file stay.
TEST(LogTest, OpeningALogRemovesTheAbandonedLockCompanionsBesideIt)
{
    TempFolder folder;
    writeFile(folder / "old.txt", "a killed run's log\n");
    writeFile(folder / "old.txt.lock", "");
    writeFile(folder / "notes.log.lock", "");
    ASSERT_EQ(symlink((folder / "old.txt").c_str(), (folder / "linked.txt.lock").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "folder.txt.lock").c_str(), 0700), 0);
    // Only root can hand a companion to another user.
    writeFile(folder / "foreign.txt.lock", "");
    const bool foreign = geteuid() == 0 && chown((folder / "foreign.txt.lock").c_str(), 65534, 65534) == 0;
    SmartPtr<io::File> holder(new io::File);
    ASSERT_TRUE(holder->Open(folder / "held.txt", "we"));
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "new.txt", "", "", "");
    }
    EXPECT_FALSE(test_support::existsNoFollow(folder / "old.txt.lock"));
    EXPECT_TRUE(test_support::existsNoFollow(folder / "old.txt"));
    for (const char* kept : {"held.txt.lock", "notes.log.lock", "linked.txt.lock", "folder.txt.lock"})
        EXPECT_TRUE(test_support::existsNoFollow(folder / kept)) << kept;
    EXPECT_EQ(test_support::existsNoFollow(folder / "foreign.txt.lock"), foreign) << "another user's companion stays";
    EXPECT_FALSE(test_support::existsNoFollow(folder / "new.txt.lock")) << "the new log released its own";
}

// A log file asked for that cannot be made is said on standard error, once, with its path and
// the system's reason (a file in place of its folder refuses root as well); the other
// destinations keep their lines.
TEST(LogTest, ALogFileThatCannotBeMadeIsSaidOnceOnStandardErrorAndTheOtherDestinationsStay)
{
    struct Receiver {
        static void onLine(int, const std::string& line) { lines() += line; }
        static std::string& lines()
        {
            static std::string all;
            return all;
        }
    };
    TempFolder folder;
    writeFile(folder / "file", "");
    const std::string path = folder / "file/log.txt";
    FullLog::GetLogEvent().connect(&Receiver::onLine);
    testing::internal::CaptureStderr();
    {
        LogContainer container(ToFile | ToHooks, LogError, "");
        container.SetFile(path, "", "", "");
        container.Print(LogError, "%s", "still heard\n");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    FullLog::GetLogEvent().disconnect(&Receiver::onLine);
    const std::string expected = path + ": " + std::strerror(ENOTDIR);
    const size_t at = said.find(expected);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(expected, at + 1), std::string::npos) << said;
    EXPECT_NE(Receiver::lines().find("still heard\n"), std::string::npos);
    EXPECT_FALSE(test_support::existsNoFollow(path));
}

// The lines the log writer has handed to its hooks, each after its write to the file, since
// this record was made: a case run again must not find the lines of its run before.
class HandedLines {
public:
    HandedLines()
    {
        {
            const std::lock_guard<std::mutex> hold(lock());
            handed().clear();
        }
        FullLog::GetLogEvent().connect(&HandedLines::onLine);
    }
    ~HandedLines() { FullLog::GetLogEvent().disconnect(&HandedLines::onLine); }
    HandedLines(const HandedLines&) = delete;
    HandedLines& operator=(const HandedLines&) = delete;

    // False when the line has not come within a minute: the writer lost it.
    static bool waitFor(const std::string& line)
    {
        std::unique_lock<std::mutex> hold(lock());
        return changed().wait_for(hold, std::chrono::minutes(1),
                                  [&] { return handed().find(line) != std::string::npos; });
    }

private:
    static void onLine(int, const std::string& line)
    {
        const std::lock_guard<std::mutex> hold(lock());
        handed() += line;
        changed().notify_all();
    }
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable variable;
        return variable;
    }
    static std::string& handed()
    {
        static std::string all;
        return all;
    }
};

// A disk that fills up ends the log inside a record; the record written once there is room
// again starts a line of its own, not at the end of the cut one.
TEST(LogTest, TheFirstRecordAfterAFullDiskStartsALineOfItsOwn)
{
    TempFolder folder;
    const std::string disk = folder / "disk";
    const test_support::SmallDisk small(disk, "16k");
    if (!small.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    writeFile(disk + "/filler", std::string(8192, 'f'));
    const HandedLines handed;
    testing::internal::CaptureStderr();
    {
        LogContainer container(ToFile | ToHooks, LogError, "");
        container.SetFile(disk + "/log.txt", "", "", "");
        for (int n = 0; n < 200; ++n)
            container.Print(LogError, "before %d %s\n", n, std::string(70, 'x').c_str());
        EXPECT_TRUE(HandedLines::waitFor("before 199 "));
        ::unlink((disk + "/filler").c_str());
        container.Print(LogError, "%s", "after\n");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    // Each record stays on its line: a cut one holds nothing of another, and "after" is whole.
    std::istringstream lines(readFile(disk + "/log.txt"));
    bool after = false;
    for (std::string line; std::getline(lines, line);) {
        after = after || line == "after";
        if (line.rfind("before ", 0) != 0 && line.find("before ") == std::string::npos)
            continue;
        EXPECT_EQ(line.rfind("before ", 0), 0u) << line;
        EXPECT_EQ(line.find_first_not_of('x', line.find(' ', 7) + 1), std::string::npos) << line;
    }
    EXPECT_TRUE(after);
}

TEST(LogTest, OnlyEmptyFilesAndOurOwnLogsAreEmptied)
{
    TempFolder folder;
    const auto logOnce = [&](const std::string& line) {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "notes.txt", "", "", "");
        container.Print(LogError, "%s", line.c_str());
    };
    writeFile(folder / "notes.txt", "precious\nnot a log\n");
    logOnce("first run\n");
    EXPECT_EQ(readFile(folder / "notes.txt"), "precious\nnot a log\n");
    EXPECT_NE(readFile(folder / "notes~1.txt").find("first run\n"), std::string::npos);

    logOnce("second run\n");
    const std::string again = readFile(folder / "notes~1.txt");
    EXPECT_NE(again.find("second run\n"), std::string::npos) << "our own log is taken again";
    EXPECT_EQ(again.find("first run"), std::string::npos) << "and emptied first";
    EXPECT_FALSE(test_support::existsNoFollow(folder / "notes~2.txt"));

    writeFile(folder / "empty.txt", "");
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "empty.txt", "", "", "");
    }
    EXPECT_EQ(readFile(folder / "empty.txt").find(LogCleaner().cleanArguments(io::getCommandLineWords())), 0u);
}

// Whether a file of the log's name that holds the two lines is taken as one of our logs
// (emptied and written again) rather than kept beside a log of the next free name.
bool takenAsOurLog(const std::string& firstLine, const std::string& secondLine)
{
    TempFolder folder;
    writeFile(folder / "notes.txt", firstLine + "\n" + secondLine + "\nmore\n");
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "notes.txt", "", "", "");
    }
    return !test_support::existsNoFollow(folder / "notes~1.txt");
}

TEST(LogTest, OnlyAFileWhoseSecondLineIsOurTimeLineCountsAsOurLog)
{
    const std::string good = "Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r";
    const struct {
        std::string line;
        bool ours;
    } cases[] = {
        {good, true},
        {"Tue Jan  5 03:14:06 12027, 2027-01-05T03:14:06.1-Z , 1 \r", true},
        {"Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 ", false},
        {"Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r\r", false},
        {"mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"MON Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"Mon Dec 4 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"Mon Dec x4 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"Mon Dec 14 1:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"Mon Dec 14 13:14:06 202, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"Mon Dec 14 13:14:06 2026, Z , 4711 \r", false},
        {"Mon Dec 14 13:14:06 2026, 2026-12-14 13:14:06Z , 4711 \r", false},
        {"Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , \r", false},
        {"Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z ,4711 \r", false},
        {" Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(takenAsOurLog("melko --enableLog", c.line), c.ours) << c.line;
    EXPECT_FALSE(takenAsOurLog("melko --enableLog\n", good)) << "the time line must be the second";
}

// Runs the work on a thread of its own with a stack of the given size and waits for it.
void runWithStackOf(size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A file's head is read up to 16 KiB: a second line that fills it with one long run is told in
// one pass, also on a thread with the 512 KiB stack of a secondary thread on macOS, where a
// pattern matcher that recursed per character ran out of stack.
TEST(LogTest, ALongSecondLineIsToldApartWithoutRunningOutOfStack)
{
    const std::string start = "Mon Dec 14 13:14:06 ";
    runWithStackOf(512 * 1024, [&start] {
        EXPECT_FALSE(takenAsOurLog("melko", start + std::string(16000, '7')));
        EXPECT_FALSE(takenAsOurLog("melko", start + "2026, " + std::string(16000, '-')));
        EXPECT_TRUE(takenAsOurLog("melko", start + "2026, " + std::string(8000, '-') + "Z , " +
                                               std::string(8000, '1') + " \r"));
    });
}

TEST(LogTest, LongLinesAreCut)
{
    TempFolder folder;
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "long.txt", "", "", "");
        container.Print(LogError, "%s", std::string(70000, 'x').c_str());
    }
    const std::string text = readFile(folder / "long.txt");
    EXPECT_NE(text.find(std::string(LogContainer::kMaxLineLength, 'x')), std::string::npos);
    EXPECT_EQ(text.find(std::string(LogContainer::kMaxLineLength + 1, 'x')), std::string::npos);
}

// A printf-formatted record whose formatted text is one byte longer than a line still ends its
// line, and a cut through a character of four bytes, at each of its bytes, splits none.
TEST(LogTest, ARecordCutAtTheLineLengthEndsItsLineAndSplitsNoCharacter)
{
    TempFolder folder;
    const std::string emoji = "\xf0\x9f\x98\x80";
    std::vector<std::string> records{std::string(LogContainer::kMaxLineLength, 'x') + "\n"};
    for (std::size_t offset = 0; offset < emoji.size(); ++offset) {
        std::string record(offset, 'z');
        while (record.size() < LogContainer::kMaxLineLength + emoji.size())
            record += emoji;
        records.push_back(record + "\n");
    }
    {
        LogContainer container(ToFile, LogError, "");
        container.SetFile(folder / "cut.txt", "", "", "");
        for (const std::string& record : records) {
            container.Print(LogError, "%s", record.c_str());
            container.Print(LogError, "%s", "next\n");
        }
    }
    const std::string text = readFile(folder / "cut.txt");
    std::size_t from = 0;
    for (std::size_t row = 0; row < records.size(); ++row) {
        SCOPED_TRACE(row);
        from = text.find(records[row].substr(0, 8), from);
        ASSERT_NE(from, std::string::npos);
        const std::size_t end = text.find('\n', from);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 1 - from, LogContainer::kMaxLineLength) << "the line with its end is as long as a line may be";
        EXPECT_EQ(text.compare(end + 1, 5, "next\n"), 0) << "the next record starts a line of its own";
        const QString decoded = QString::fromUtf8(text.data() + from, static_cast<int>(end - from));
        EXPECT_FALSE(decoded.contains(QChar::ReplacementCharacter)) << "a character split";
        from = end;
    }
}

TEST(LogTest, HookReceivesLinesOnceConnected)
{
    std::vector<std::string> received;
    struct Receiver {
        static void onLine(int, const std::string& line) { lines().push_back(line); }
        static std::vector<std::string>& lines()
        {
            static std::vector<std::string> all;
            return all;
        }
    };
    {
        LogContainer container(ToHooks, LogError, "");
        container.Print(LogError, "%s", "before\n");
        container.flushLogQueueToFileAndHooks();
        FullLog::GetLogEvent().connect(&Receiver::onLine);
        container.Print(LogError, "%s", "after\n");
    }
    FullLog::GetLogEvent().disconnect(&Receiver::onLine);
    std::string all;
    for (const std::string& line : Receiver::lines())
        all += line;
    EXPECT_EQ(all.find("before"), std::string::npos);
    EXPECT_NE(all.find("after\n"), std::string::npos);
}

TEST(LogTest, StartArgumentsForChildProcesses)
{
    commandLineInterface withFile("--enableLog 2 31 /logs/here/name.txt --suppressAssert", nullptr, false);
    EXPECT_EQ(FullLog::getStartArgument(withFile), " --suppressAssert --enableLog 2 31  --sessionLogPath \"/logs/here/\"");
    commandLineInterface console("--enableLog 4 1", nullptr, false);
    EXPECT_EQ(FullLog::getStartArgument(console), " --enableLog 4 1 ");
    commandLineInterface off("--enableLog 0 1", nullptr, false);
    EXPECT_EQ(FullLog::getStartArgument(off), "");
    commandLineInterface sessionPath("--enableLog 2 1 --sessionLogPath /elsewhere", nullptr, false);
    EXPECT_EQ(FullLog::getLogDirectory(sessionPath), "/elsewhere");
}

TEST(LogTest, IndentationPerThread)
{
    auto tabs = [] {
        std::ostringstream os;
        tab(os);
        return os.str();
    };
    FullLog::popTab(); // nothing to remove
    EXPECT_EQ(tabs(), "");
    FullLog::incTab(1);
    EXPECT_EQ(tabs(), "    ");
    FullLog::incTab(0.5);
    EXPECT_EQ(tabs(), "        ");
    FullLog::incTab(-1.5);
    EXPECT_EQ(tabs(), "");
}

TEST(LibraryLifetimeTest, NestedInitialisationsCount)
{
    EXPECT_EQ(ReleaseManager(), hx_LibIsNotInitialized);
    EXPECT_EQ(InitializeManager(), NoError);
    EXPECT_EQ(InitializeManager(), NoError);
    EXPECT_EQ(ReleaseManager(), hx_LibIsNotInitialized);
    EXPECT_TRUE(IsManagerInitialized());
    EXPECT_EQ(ReleaseManager(), NoError);
    EXPECT_FALSE(IsManagerInitialized());
}

TEST_F(LoggingProcess, StoredEnableLogAppliesOnlyWithoutOneOnTheCommandLine)
{
    // the all-users store lives below the shared root
    setenv("MELKO_SHARED_ROOT", root.path().c_str(), 1);
    io::Path::Init();
    SettingsPersister::useSharedRootForSystemScope();
    auto store = SettingsPersister::createAllUserSettings("melko");
    ASSERT_TRUE(store);
    // Others may write the store: of its value only the file destination and the level mask
    // count, not the console, the hooks or a file of its own.
    const std::string elsewhere = root / "elsewhere.txt";
    store->setValue("enableLog", QString::fromStdString(" 22 1 " + elsewhere));
    store.reset();
    start("--other 1");
    EXPECT_TRUE(FullLog::IsToFile());
    EXPECT_FALSE(FullLog::IsToConsole());
    FullLog(LogError) << "stored options\n";
    ASSERT_EQ(ReleaseManager(), NoError);
    EXPECT_FALSE(test_support::existsNoFollow(elsewhere));
    const std::vector<std::string> files = filesIn(logFolder());
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& name) { return name.rfind("log ", 0) == 0; }), 1);

    store = SettingsPersister::createAllUserSettings("melko");
    store->setValue("enableLog", QString(" 4 1"));
    store.reset();
    start("--other 1");
    EXPECT_FALSE(FullLog::IsToConsole());
    EXPECT_FALSE(FullLog::IsToFile());
}
