#pragma once
// Log records: opened at a level, filled with <<, written when they go out of scope. Logging
// starts lazily inside the first record that finds the library started and the process's
// command line present; until then records write nothing.

#include "delegate/Signals.h"

#include <ctime>
#include <iosfwd>
#include <sstream>
#include <string>

namespace hx {

class commandLineInterface;
class LogContainer;

enum LOGGING_LEVEL : int {
    LogException = 0,
    LogError = 1,
    LogWarning = 2,
    LogProfile = 4,
    LogInfo = 8,
    LogRaw = 16, // written as its text alone, without head
    LogVerbose = 32
};

// Destination bits of "enableLog".
enum ToDevice : int { ToDebug = 1, ToFile = 2, ToConsole = 4, ToZipMemory = 8, ToHooks = 16 };

// Every line handed to the log file also reaches the receivers of this signal.
using LogEventType = delegate::signal2<int, const std::string&>;

class FullLog {
public:
    explicit FullLog(int level);
    virtual ~FullLog();
    FullLog(const FullLog&) = delete;
    FullLog& operator=(const FullLog&) = delete;

    template <class T> FullLog& operator<<(const T& value)
    {
        mText << value;
        return *this;
    }
    FullLog& operator<<(std::ostream& (*manipulator)(std::ostream&));
    // Writes a printf-formatted text at once as a line of its own, without head.
    FullLog& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::ostream& stream() { return mText; }
    // Writes the prefix of a log site: source path, line, process and thread.
    FullLog& site(const char* source, int line);
    void flush();

    static bool init(commandLineInterface& commandLine);
    static void setupCommandLine(commandLineInterface& commandLine);
    static std::string getLogDirectory(commandLineInterface& commandLine);
    static std::string getLogFile(commandLineInterface& commandLine);
    static std::string getLogFile(const std::string& path);
    static std::string mergeDefaultDirectory(const std::string& directory);
    static void prepareLogDirectory(const std::string& directory);
    // The logging options a child process gets on its command line.
    static std::string getStartArgument(commandLineInterface& commandLine);
    static void LogExit();
    static LogEventType& GetLogEvent();

    static bool isStarted();
    static int NumberExceptions();
    static int NumberErrors();
    static int NumberWarnings();
    static int NumberProfiles();
    static int NumberInfos();
    static bool IsToDebug();
    static bool IsToFile();
    static bool IsToConsole();
    static bool IsToZipMemory();
    static std::string getLogFileName();
    static int WriteMemoryLog(const std::string&) { return 0; }
    static const std::string& logDirectory();
    static const std::string& logFile();
    static bool suppressAssert();

    // Per-thread indentation of multi-line log text.
    static void incTab(float step);
    static void pushTab(float step);
    static void popTab();

protected:
    std::string takeText();
    void replaceText(const std::string& text);

private:
    void writeHead();

    int mLevel;
    int mSavedErrno;
    std::streamoff mHeadLength = 0;
    std::stringstream mText;
};

// A record whose text passes through the log cleaner before it is written.
class FullLogSecure : public FullLog {
public:
    explicit FullLogSecure(int level) : FullLog(level) {}
    ~FullLogSecure() override;
};

// The logger that writes nothing.
class EmptyLog {
public:
    static LogEventType& GetLogEvent();
};

// A scope around a nested dump. It leaves the indentation alone: nested dumps indent
// themselves with FullLog::incTab.
class LogIdent {
public:
    LogIdent() = default;
    LogIdent(const LogIdent&) = delete;
    LogIdent& operator=(const LogIdent&) = delete;
};

// Writes the calling thread's indentation: four blanks per started step.
std::ostream& tab(std::ostream& os);
// Writes the properties part of a record head.
std::ostream& properties(std::ostream& os);
// The time in the local "%c" form, or the C locale's where the local one is longer than 79 bytes.
std::string startTimeText(time_t start);
// Writes the process start time in the form of startTimeText.
std::ostream& sessionStartTime(std::ostream& os);
// Writes the prefix of a log site: "<source>(<line>): P-T: $<pid hex>-$<thread> : ".
std::ostream& logSite(std::ostream& os, const char* source, int line);

} // namespace hx
