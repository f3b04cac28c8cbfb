/*
 * Derives the paths of one session's log from a base folder, a subfolder and a log name, which for
 * a session are built from its creation time and number. Both constructors go through init, which
 * stores these parts and picks a free movie name; the path methods then put file names together on
 * each call. Names can be asked for even when the session number is invalid, but
 * createLogDirectory then refuses to make the folder.
 */
#include "domainmodel/log/LogPaths.h"

#include "domainmodel/session/Session.h"
#include "domainmodel/values/DateTime.h"
#include "log/FullLog.h"
#include "presentation/Utf8.h"
#include "tools/TextEncoding.h"

#include <algorithm>
#include <cctype>

namespace application::dm {

namespace {

// The session number when it is digits only, else empty.
std::string sessionNumberOf(const SmartPtr<Session>& session)
{
    // The session is used without a null check, so callers must pass a real one.
    const std::string number = session->sessionNameIdentity().name();
    // The unsigned char parameter matters: std::isdigit is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    const bool digitsOnly = !number.empty() && std::all_of(number.begin(), number.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    return digitsOnly ? number : std::string();
}

// A folder name of UTF-8 text goes into the system's encoding. One that is no UTF-8 text (the
// default base folder below a home brought over from a Latin-1 system) already holds the file
// system's own bytes, which the conversion would replace with a character of its own.
std::string fileSystemNameOf(const std::string& folder)
{
    return sl::isWellFormedUtf8(folder.data(), folder.size()) ? hx::Utf8ToAnsi(folder) : folder;
}

// Evaluated when the session constructor runs and stored from then on, so the working directory of
// that moment decides.
std::string playerInWorkingFolder()
{
    return hx::io::Path::GetWorkingDirectory().GetCanonicalPath_wo_Separator() + "/recording_player.swf";
}

} // namespace

LogPaths::LogPaths(const std::string& baseFolder, const std::string& subFolder, const std::string& logName,
                   const std::string& playerPath)
{
    init(baseFolder, subFolder, logName, playerPath);
}

// The number's validity is recorded here because the finished name no longer tells it directly:
// without valid digits the name just ends in "_". The other constructor takes ready-made names and
// leaves the flag at true.
LogPaths::LogPaths(const std::string& baseFolder, const SmartPtr<Session>& session)
    : mHasSessionNumber(!sessionNumberOf(session).empty())
{
    const std::string name = createSessionLogName(session);
    init(baseFolder, name, name, playerInWorkingFolder());
}

void LogPaths::init(const std::string& baseFolder, const std::string& subFolder, const std::string& logName,
                    const std::string& playerPath)
{
    mLogFolder = hx::io::Path(fileSystemNameOf(baseFolder), false);
    mLogFolder.AppendDir(fileSystemNameOf(subFolder));
    mSessionLogName = logName;
    // Must come after the folder and the log name are set, since it builds its candidates from
    // both and looks for them on the disk.
    createAndSetUniqueMovieName();
    mEmbeddedPlayerPath = playerPath;
}

std::string LogPaths::createSessionLogName(const SmartPtr<Session>& session) const
{
    return startTime2directory(session) + "_" + sessionNumberOf(session);
}

std::string LogPaths::startTime2directory(const SmartPtr<Session>& session)
{
    // The session-log time form 2015-03-02T10:11:12 without its colons and with "-" for "T".
    std::string stamp = DateTime(session->creationTime().seconds, 0).toSessionLogFormat(false);
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    std::replace(stamp.begin(), stamp.end(), 'T', '-');
    return stamp;
}

hx::ErrorID LogPaths::createLogDirectory()
{
    if (!mHasSessionNumber) {
        hx::FullLog(hx::LogError) << "the session has no valid number: its log folder is not made";
        return hx::hx_WrongParameter;
    }
    return mLogFolder.CreatePath();
}

void LogPaths::createAndSetUniqueMovieName()
{
    // The plain name is tried first, then "_1", "_2" and so on. If the ".swf" files of the plain
    // name and of "_1" exist, the movie name ends in "_2". A folder of that name counts as taken
    // too.
    std::string suffix;
    for (unsigned counter = 1; fileInLogFolder(mSessionLogName + suffix + ".swf").existsAsFileOrFolder(); ++counter)
        suffix = "_" + std::to_string(counter);
    mMovieName = mSessionLogName + suffix;
}

hx::io::Path LogPaths::logFile() const
{
    return fileInLogFolder(mSessionLogName + ".xml");
}

std::string LogPaths::relativeLogFilePath() const
{
    // Uses the log name for the folder as well, which holds when the subfolder and the log name
    // are the same, as the session constructor makes them.
    return mSessionLogName + "\\" + mSessionLogName + ".xml";
}

hx::io::Path LogPaths::recordingFile() const
{
    return fileInLogFolder(mSessionLogName);
}

hx::io::Path LogPaths::sysinfoFile() const
{
    // Each call reads the clock again, so a caller that needs the same path twice has to keep the
    // first result.
    return sysinfoFileAt(DateTime::Current());
}

hx::io::Path LogPaths::sysinfoFileAt(const DateTime& now) const
{
    return fileInLogFolder(mSessionLogName + "_" + now.toCompactTimeFormat(false) + "_SysInfo.nfo");
}

hx::io::Path LogPaths::indexFile() const
{
    // The index lies beside the session folders, one level above this log's folder, so sessions
    // with the same base folder share it.
    hx::io::Path index = mLogFolder.GetParent();
    index.AppendDir("sessions10.xml", true);
    return index;
}

hx::io::Path LogPaths::fileInLogFolder(const std::string& name) const
{
    // Works on a copy, because AppendDir changes the path it is called on and mLogFolder must stay
    // the folder.
    hx::io::Path file(mLogFolder);
    file.AppendDir(name, true);
    return file;
}

} // namespace application::dm
