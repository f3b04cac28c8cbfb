#pragma once
// The one sink of all log lines of a process: lines are copied to the standard output at
// once when asked, queued, and written to the log file and the hook signal by the writer
// thread "LogContainer" (by the thread that logs when no writer thread could be made).

#include "io/File.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace hx {

class LogContainer : public threading::Lockable, public threading::ThreadObj {
public:
    static constexpr size_t kMaxLineLength = 65533;
    static constexpr int kLevelSlots = 33;

    LogContainer(int devices, int level, const char* fileName);
    ~LogContainer() override;

    void SetMode(int devices);
    void SetLevel(int level);
    int GetLevel() const { return mLevel.load(); }
    void SetFile(const std::string& path, const std::string& user, const std::string& password,
                 const std::string& domain);
    // Opens path, or "~1" … "~99" variants of it when the name is in use. A mode that empties
    // the file ('w') empties only an empty file or one of our own logs; any other existing
    // file under the name is left as it is and counts as in use.
    bool OpenLogFile(const std::string& path, SmartPtr<UserToken>& token, const char* mode);
    std::string getFileName() const;

    void Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The caller holds the lock.
    void ReallyPrint(int level, const char* format, va_list arguments);
    void ReallyPrintLine(int level, const std::string& text);
    bool hasScheduledLogEntries();
    void flushLogQueueToFileAndHooks();
    int WriteMemoryLog(const std::string&) { return 0; }

    int32_t OnBeginThread() override;

    bool toFile() const { return mToFile; }
    bool toDebug() const { return mToDebug; }
    bool toConsole() const { return mToConsole; }
    bool toZipMemory() const { return mToZipMemory; }
    bool allowHooks() const { return mAllowHooks; }

    // Lines handed over per level; levels above 32 count in slot 32.
    static std::atomic<int> countLogEvents[kLevelSlots];

    // The name with "~n" before its extension ("log.txt" gives "log~1.txt").
    static std::string numberedName(const std::string& path, int n);

private:
    void writeTimeLineIfNewSecond(int level);
    // Writes the queue on the calling thread, for a container without writer thread.
    void writeOnCaller();
    // The last batch and the session's stop record, when no record comes any more.
    void finishWriting();
    // After a batch for the log file: the flush, and a failure of it or of a write (`failure`,
    // its errno) said on standard error.
    void noteFileOutcome(io::File& file, std::optional<int> failure);

    bool mToFile = false;
    bool mToDebug = false;
    bool mToConsole = false;
    bool mToZipMemory = false;
    bool mAllowHooks = false;
    std::atomic<int> mLevel{1};
    int mMode = 0;
    SmartPtr<io::File> mFile;
    std::string mFileName;
    SmartPtr<UserToken> mUserToken;
    time_t mLastTimeLine = 0;
    // The log file's last write or flush failed and was said (on the writer's thread only, or
    // under the lock by the threads that log when there is none).
    bool mFileUnwritten = false;
    // The last write to the file stopped inside its line.
    bool mFileCut = false;
    // No writer thread could be made; set by the constructor only.
    bool mWriterless = false;
    // That was said on standard error (under the lock).
    bool mWriterlessSaid = false;
    std::deque<std::pair<int, std::string>> mQueue;
    // Ends the writer's idle wait early when the container is destroyed.
    SmartPtr<threading::CountableEvent> mWake;
};

} // namespace hx
