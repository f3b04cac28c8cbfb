#pragma once
// Every folder and file name of one session's log: the session's folder below the base folder
// (named by the local creation time and the session number), the XML log in it and its path
// relative to the base folder, the index of all session logs, the system-information file, the
// recording's names and the player file that recordings embed. Made once when the owning side
// sets the session up and shared by its holders; it touches the disk only to create the log
// folder on request and to see which recording names are taken. Main thread only.
//
// Only the digits of a session number go into names: a number with anything else in it gives
// an empty session part and no folder at all, so a session's name cannot add path components.

#include "ErrorID.h"
#include "io/Path.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class DateTime;
class Session;

class LogPaths {
public:
    LogPaths(const std::string& baseFolder, const std::string& subFolder, const std::string& logName,
             const std::string& playerPath);
    LogPaths(const std::string& baseFolder, const SmartPtr<Session>& session);
    LogPaths(const LogPaths&) = delete;
    LogPaths& operator=(const LogPaths&) = delete;

    void init(const std::string& baseFolder, const std::string& subFolder, const std::string& logName,
              const std::string& playerPath);
    // The local creation time as year-month-day-hourminutesecond, "_" and the session number.
    std::string createSessionLogName(const SmartPtr<Session>& session) const;
    // The local creation time of the session as 2015-03-02-101112.
    static std::string startTime2directory(const SmartPtr<Session>& session);
    // The log folder with its missing parents; refused for a session without a valid number.
    hx::ErrorID createLogDirectory();
    void createAndSetUniqueMovieName();

    hx::io::Path logFile() const;
    // The log file seen from the base folder, always with a backslash.
    std::string relativeLogFilePath() const;
    // The base of the recording's files, without extension.
    hx::io::Path recordingFile() const;
    std::string recordingSWF_FileName() const { return mMovieName + ".swf"; }
    std::string recordingWrapperFileName() const { return mMovieName + ".html"; }
    // Named by the local time of the call, to the second.
    hx::io::Path sysinfoFile() const;
    hx::io::Path sysinfoFileAt(const DateTime& now) const;
    hx::io::Path indexFile() const;
    hx::io::Path embeddedPlayer() const { return hx::io::Path(mEmbeddedPlayerPath, true); }

    const hx::io::Path& logFolder() const { return mLogFolder; }
    const std::string& sessionLogName() const { return mSessionLogName; }
    const std::string& movieName() const { return mMovieName; }

private:
    hx::io::Path fileInLogFolder(const std::string& name) const;

    hx::io::Path mLogFolder;
    std::string mSessionLogName;
    std::string mEmbeddedPlayerPath;
    std::string mMovieName;
    bool mHasSessionNumber = true;
};

} // namespace application::dm
