#include "log/LogContainer.h"

#include "io/CommandLineWords.h"
#include "io/Path.h"
#include "io/unix/LockCompanion.h"
#include "log/FullLog.h"
#include "log/InsideLog.h"
#include "log/LogCleaner.h"
#include "log/SessionLog.h"
#include "time/Clock.h"
#include "time/DateTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace hx {

std::atomic<int> LogContainer::countLogEvents[LogContainer::kLevelSlots] = {};

namespace {

constexpr size_t kLongestFormat = 65536;
constexpr unsigned int kIdleWaitMs = 250;

// A record longer than a line may be is cut so that its line end stays and the next record does
// not run on behind it; the cut goes between whole characters of UTF-8 (a character is at most
// four bytes).
void cutToOneLine(std::string& text)
{
    if (text.size() <= LogContainer::kMaxLineLength)
        return;
    const bool endsLine = text.back() == '\n';
    std::size_t end = LogContainer::kMaxLineLength - (endsLine ? 1 : 0);
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
        --end;
    text.resize(end);
    if (endsLine)
        text += '\n';
}

// The record as one line: a text longer than a line is formatted whole and then cut, as a
// buffer of a line's length would drop its line end and could split a character.
std::string formattedLine(const char* format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    std::vector<char> buffer(LogContainer::kMaxLineLength + 1);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    if (length >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
    }
    va_end(again);
    std::string text(buffer.data());
    cutToOneLine(text);
    return text;
}

// "Mon Dec 14 13:14:06 2026, 2026-12-14T13:14:06:123Z , 4711 \r\n"
std::string timeLine(time_t now)
{
    char clock[32] = {};
    ctime_r(&now, clock);
    char rest[128];
    std::snprintf(rest, sizeof rest, ", %s , %lld \r\n", time::DateTime::Current().ToISO8601_w_MS(true).c_str(),
                  static_cast<long long>(time::time_ms()));
    return std::string(clock, strnlen(clock, 24)) + rest;
}

// How much of an existing file is read to tell whether it is one of our logs.
constexpr size_t kLogHeadBytes = 16384;

// The time line that follows the command line in our log, told by its characters.
namespace time_line {

// Reads a line from its start, one kind of character after another. It never steps back: in a
// time line no run of one kind is followed by a character of that kind, so taking each run whole
// decides as well as trying every split would, and a line of any length is read in one pass.
class LineScanner {
public:
    LineScanner(const char* begin, const char* end) : mAt(begin), mEnd(end) {}

    // Takes `least` to `most` characters of the kind, as many as stand there.
    bool take(bool (*kind)(char), size_t least, size_t most = SIZE_MAX)
    {
        size_t taken = 0;
        while (taken < most && mAt != mEnd && kind(*mAt)) {
            ++mAt;
            ++taken;
        }
        return taken >= least;
    }
    bool take(const char* text)
    {
        for (; *text; ++text, ++mAt) {
            if (mAt == mEnd || *mAt != *text)
                return false;
        }
        return true;
    }
    bool atEnd() const { return mAt == mEnd; }

private:
    const char* mAt;
    const char* mEnd;
};

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDigitOrBlank(char c) { return isDigit(c) || c == ' '; }
bool isIsoTimeCharacter(char c) { return isDigit(c) || c == 'T' || c == ':' || c == '.' || c == '-'; }

// "Mon Dec  4 13:14:06 2026, 2026-12-04T13:14:06:123Z , 4711 \r" as timeLine writes it: a day and
// a month of three letters, the day of the month (a blank for a missing tens), the time, a year
// of four digits or more, the ISO time and a count of milliseconds.
bool matches(const char* begin, const char* end)
{
    LineScanner line(begin, end);
    const auto threeLetters = [&line] { return line.take(isUpper, 1, 1) && line.take(isLower, 2, 2); };
    const auto twoDigits = [&line] { return line.take(isDigit, 2, 2); };
    return threeLetters() && line.take(" ") && threeLetters() && line.take(" ") && line.take(isDigitOrBlank, 1, 1) &&
           line.take(isDigit, 1, 1) && line.take(" ") && twoDigits() && line.take(":") && twoDigits() &&
           line.take(":") && twoDigits() && line.take(" ") && line.take(isDigit, 4) && line.take(", ") &&
           line.take(isIsoTimeCharacter, 1) && line.take("Z , ") && line.take(isDigit, 1) && line.take(" \r") &&
           line.atEnd();
}

} // namespace time_line

// Our log starts with the command line and, from the first record on, a time line.
bool isOwnLogHead(const std::string& head)
{
    const size_t firstEnd = head.find('\n');
    const size_t secondEnd = firstEnd == std::string::npos ? firstEnd : head.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos)
        return false;
    return time_line::matches(head.data() + firstEnd + 1, head.data() + secondEnd);
}

// Takes an opened file for the log: an empty one as it is, one of our logs emptied. Anything
// else (another program's file, a device or pipe that cannot tell its length) is refused.
bool takeForLog(io::File& file)
{
    const int64_t length = file.Length();
    if (length <= 0)
        return length == 0;
    std::string head(static_cast<size_t>(std::min<int64_t>(length, kLogHeadBytes)), '\0');
    if (!file.Seek(0, io::SEEK_MODE_BEGIN) || file.Read(head.data(), head.size()) != head.size())
        return false;
    return isOwnLogHead(head) && file.Seek(0, io::SEEK_MODE_BEGIN) && file.Truncate();
}

// Each run's log has a name of its own, and a killed run leaves the lock companion of its log
// behind: the companions of the logs beside this one (those with its extension) that nobody
// holds are removed, so that they do not pile up run after run.
void removeAbandonedLockCompanions(const std::string& path)
{
    const size_t last = path.find_last_of("./");
    if (last == std::string::npos || path[last] != '.')
        return;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    io::LockCompanion::removeAbandoned(folder, path.substr(last));
}

// The log cannot carry its own failure: whoever asked for the file would never learn why there
// is none. The other destinations go on.
void reportUnopenedLog(const std::string& path, int error)
{
    std::fprintf(stderr, "no log file: %s: %s\n", path.c_str(),
                 error ? std::strerror(error) : "every name it may take is another program's file");
}

// Whether the file ends with a whole line, after a line end is added where a write that found no
// room stopped inside one. The seek writes the stream's pending bytes first; every write of the
// appending stream goes to the end, wherever it was read.
bool endCutLine(io::File& file)
{
    char last = 0;
    if (!file.Seek(-1, io::SEEK_MODE_END) || file.Read(&last, 1) != 1 || !file.Seek(0, io::SEEK_MODE_END))
        return false;
    return last == '\n' || file.Write("\n", 1) == 1;
}

// Writes one line of a batch to the log file; the batch's first failure keeps its cause. After a
// line the file took only in part (a full disk), the next one that finds room starts a line of
// its own instead of running on from the cut one.
void writeLine(io::File& file, const std::string& text, std::optional<int>& failure, bool& cut)
{
    errno = 0;
    if (cut)
        cut = !endCutLine(file);
    if (file.Write(text.data(), text.size()) == text.size())
        return;
    cut = true;
    if (!failure)
        failure = errno;
}

// Said on standard error for the same reason as an unopened log; a file that takes its lines again
// is said again when it fails anew.
void reportUnwrittenLog(const std::string& path, int error)
{
    std::fprintf(stderr, "the log file cannot be written: %s: %s\n", path.c_str(),
                 error ? std::strerror(error) : "the write was cut short");
}

// The writer's failed start reached no log (its container was not in place yet), so the user learns
// of it here, once, with the file that the threads that log now write.
void reportWriterlessLog(const std::string& path)
{
    std::fprintf(stderr, "the log writer thread could not be started: %s is written by the threads that log\n",
                 path.c_str());
}

} // namespace

LogContainer::LogContainer(int devices, int level, const char* fileName)
    : threading::Lockable(), threading::ThreadObj("LogContainer", false, true), mFile(new io::File),
      mFileName(fileName ? fileName : ""), mWake(new threading::CountableEvent(1))
{
    io::Path::setLogFileName(mFileName);
    SetMode(devices);
    mLevel = level;
    Start();
    // No writer thread could be made (a process limit): the threads that log write themselves.
    mWriterless = GetState() == Finished;
}

LogContainer::~LogContainer()
{
    FinishWithoutJoin();
    mWake->DecrementTicks();
    Join();
    threading::LockableGuard guard(this);
    if (mWriterless) {
        InsideLog writing;
        finishWriting();
    }
    mFile->Close();
    mQueue.clear();
}

void LogContainer::SetMode(int devices)
{
    threading::LockableGuard guard(this);
    mMode = devices;
    mToDebug = devices & ToDebug;
    mAllowHooks = devices & ToHooks;
    if (devices & ToFile) {
        mToFile = true;
    } else {
        mFile->Close();
        mToFile = false;
    }
    mToConsole = devices & ToConsole; // no console to allocate on this platform
    mToZipMemory = devices & ToZipMemory;
}

void LogContainer::SetLevel(int level)
{
    mLevel = level;
}

void LogContainer::SetFile(const std::string& path, const std::string& user, const std::string& password,
                           const std::string& domain)
{
    threading::LockableGuard guard(this);
    mFile->Close();
    mFileName = path;
    io::Path::setLogFileName(path);
    if (path.empty())
        return;
    mUserToken = user.empty() ? UserToken::CurrentUser()
                              : UserToken::CredentialUser(user.c_str(), password.c_str(), domain.c_str());
    if (mToFile)
        OpenLogFile(path, mUserToken, "we");
}

std::string LogContainer::numberedName(const std::string& path, int n)
{
    if (n == 0)
        return path;
    const std::string suffix = "~" + std::to_string(n);
    const size_t at = path.find_last_of("./\\");
    if (at != std::string::npos && path[at] == '.')
        return path.substr(0, at) + suffix + path.substr(at);
    return path + suffix;
}

bool LogContainer::OpenLogFile(const std::string& path, SmartPtr<UserToken>& token, const char* mode)
{
    // An emptying mode opens for appending and reading instead, so that nothing is cut before
    // the file's head has shown whose it is.
    std::string openMode = mode ? mode : "";
    const bool empties = !openMode.empty() && openMode.front() == 'w';
    if (empties)
        openMode = "a+" + openMode.substr(openMode.size() > 1 && openMode[1] == '+' ? 2 : 1);
    removeAbandonedLockCompanions(path);
    int firstError = 0;
    for (int n = 0; n <= 99; ++n) {
        SmartPtr<io::File> file(new io::File);
        errno = 0;
        if (!file->Open(numberedName(path, n), token, openMode.c_str()) || file->Error()) {
            firstError = firstError ? firstError : errno;
            continue;
        }
        if (empties && !takeForLog(*file))
            continue;
        // Cleaned word by word: a password is hidden whole, whatever characters it holds.
        const std::string first = LogCleaner().cleanArguments(io::getCommandLineWords()) + "\n";
        file->Write(first.data(), first.size());
        mFile = file;
        return true;
    }
    reportUnopenedLog(path, firstError);
    return false;
}

std::string LogContainer::getFileName() const
{
    return io::Path::mLogFileName;
}

void LogContainer::Print(int level, const char* format, ...)
{
    if (mLevel.load() < level)
        return;
    threading::LockableGuard guard(this);
    countLogEvents[level < kLevelSlots - 1 ? level : kLevelSlots - 1]++;
    va_list arguments;
    va_start(arguments, format);
    ReallyPrint(level, format, arguments);
    va_end(arguments);
}

void LogContainer::writeTimeLineIfNewSecond(int level)
{
    const time_t now = ::time(nullptr);
    if (now != mLastTimeLine) {
        mLastTimeLine = now;
        ReallyPrintLine(level, timeLine(now));
    }
}

void LogContainer::ReallyPrint(int level, const char* format, va_list arguments)
{
    writeTimeLineIfNewSecond(level);
    std::string shortened;
    if (std::strlen(format) >= kLongestFormat) {
        const std::string whole = format;
        shortened = whole.substr(0, 32768) + whole.substr(whole.size() - 32766);
        format = shortened.c_str();
    }
    ReallyPrintLine(level, formattedLine(format, arguments));
}

void LogContainer::ReallyPrintLine(int level, const std::string& text)
{
    threading::LockableGuard guard(this);
    if (mToConsole) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    if ((mToFile && mFile->isOpen()) || mToZipMemory || mAllowHooks) {
        mQueue.emplace_back(level, text);
        if (mWriterless)
            writeOnCaller();
    }
}

// Under the lock, which the caller holds, so that the records keep their order; records that the
// writing logs in turn write nothing, as on the writer thread.
void LogContainer::writeOnCaller()
{
    InsideLog writing;
    if (mToFile && mFile->isOpen() && !mWriterlessSaid) {
        reportWriterlessLog(mFile->getName());
        mWriterlessSaid = true;
    }
    flushLogQueueToFileAndHooks();
}

bool LogContainer::hasScheduledLogEntries()
{
    threading::LockableGuard guard(this);
    return !mQueue.empty();
}

void LogContainer::flushLogQueueToFileAndHooks()
{
    std::deque<std::pair<int, std::string>> batch;
    SmartPtr<io::File> file;
    bool toFile = false;
    bool hooks = false;
    {
        threading::LockableGuard guard(this);
        batch.swap(mQueue);
        file = mFile;
        toFile = mToFile && mFile->isOpen();
        hooks = mAllowHooks;
    }
    LogEventType& hook = FullLog::GetLogEvent();
    std::optional<int> failure;
    for (const auto& [level, text] : batch) {
        if (toFile)
            writeLine(*file, text, failure, mFileCut);
        if (hooks && hook.hasConnectedSlots())
            hook(level, text);
    }
    if (!batch.empty() && toFile)
        noteFileOutcome(*file, failure);
}

// A failure is said once, and again only after a batch was written whole in between.
void LogContainer::noteFileOutcome(io::File& file, std::optional<int> failure)
{
    errno = 0;
    if (!file.Flush()) {
        // The lines of the batch that waited in the stream may have reached the file in part.
        mFileCut = true;
        if (!failure)
            failure = errno;
    }
    if (failure && !mFileUnwritten)
        reportUnwrittenLog(file.getName(), *failure);
    mFileUnwritten = failure.has_value();
}

int32_t LogContainer::OnBeginThread()
{
    InsideLog writer; // records written on this thread never reach the queue it empties
    for (;;) {
        if (hasScheduledLogEntries()) {
            flushLogQueueToFileAndHooks();
            continue;
        }
        if (receivedFinishAndEmptyQueue())
            break;
        mWake->IncrementTicks();
        if (receivedFinish()) {
            mWake->DecrementTicks();
            continue;
        }
        WaitForObjectEx(mWake, kIdleWaitMs);
        mWake->reset();
    }
    finishWriting();
    return 0;
}

void LogContainer::finishWriting()
{
    flushLogQueueToFileAndHooks();
    if (mToFile && mFile->isOpen())
        SessionLog::reportStopSession();
}

} // namespace hx
