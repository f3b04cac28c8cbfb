#include "log/SessionLog.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/ReopenableFile.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/LoginSessions.h"
#include "threading/Threads.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace hx {

namespace {

// Writers of the index take turns, so that a record taken back after a short write cuts
// nothing another process appended meanwhile. A holder that keeps the lock (another user's
// process in a shared folder) delays a record by a second at most; it is written then anyway.
class RecordTurn {
public:
    explicit RecordTurn(int fd) : mFd(fd)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
                mHeld = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~RecordTurn()
    {
        if (mHeld)
            ::flock(mFd, LOCK_UN);
    }
    RecordTurn(const RecordTurn&) = delete;
    RecordTurn& operator=(const RecordTurn&) = delete;

private:
    int mFd;
    bool mHeld = false;
};

} // namespace

// The log folder may be one that other users can write to: a link planted at the name is not
// followed, a planted pipe neither holds the process nor receives the record, and only a
// regular file is written. Every record opens the file anew, so it stays its owner's to write.
int SessionLog::prepareAndOpenSessionLog()
{
    const std::string name = FullLog::logDirectory() + "/sessions.txt";
    const int fd = io::openReopenableFile(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0)
        return fd;
    const int error = errno;
    FullLog(LogError) << "no session record in '" << name
                      << "': " << (error == EINVAL ? "it is no regular file" : std::strerror(error)) << std::endl;
    return -1;
}

// The log's name comes from the command line and may hold a line break: it is escaped, so that
// the record stays one line and cannot put a record of the caller's choice into the index.
std::ostream& SessionLog::createSessionDescription(std::ostream& os)
{
    const long pid = threading::GetCurrentProcessID();
    const threading::LOGON_SESSION_ID session = threading::getSession(pid);
    std::string user;
    std::string domain;
    threading::getUserAndDomainFromProcess(pid, user, domain);
    sessionStartTime(os) << "; session: " << session << "; user: '" << domain << "/" << user
                         << "', process: " << pid;
    if (threading::isRunningAsService())
        os << " service";
    if (threading::isElevated())
        os << " elevated";
    if (threading::isRunningAsAdmin())
        os << " admin";
    if (threading::isRunningAsGuest())
        os << " guest";
    if (threading::isRunningAsRemoteSession(session))
        os << " remote";
    os << "; build: " << io::getModuleVersion(io::Path::mProcessPathWithName) << ", (release)"
       << "; log file: '" << printableLine(FullLog::logFile()) << "'";
    return os;
}

// One write of the whole record: records of processes that log into the same folder at once
// stay whole.
void SessionLog::writeRecord(const char* prefix)
{
    const int fd = prepareAndOpenSessionLog();
    if (fd < 0)
        return;
    std::ostringstream record;
    record << prefix;
    createSessionDescription(record) << "\n";
    const std::string text = record.str();
    int error = 0;
    {
        const RecordTurn turn(fd);
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written != static_cast<ssize_t>(text.size()))
            error = written < 0 ? errno : completeOrTakeBack(fd, text, static_cast<size_t>(written));
    }
    ::close(fd);
    if (error)
        FullLog(LogError) << "the session record could not be written whole: " << std::strerror(error) << std::endl;
}

// A short write (a full disk, the file-size limit) sets no error: the rest, written once more,
// either completes the record or fails with the cause. A record still cut short is taken back,
// so that the next one starts on a line of its own. The cause, or 0 when the record is whole.
int SessionLog::completeOrTakeBack(int fd, const std::string& text, size_t written)
{
    const size_t rest = text.size() - written;
    const ssize_t more = ::write(fd, text.data() + written, rest);
    if (more == static_cast<ssize_t>(rest))
        return 0;
    const int error = more < 0 ? errno : ENOSPC;
    // Appending leaves the offset at the end of what this record put there.
    const off_t taken = static_cast<off_t>(written) + (more > 0 ? more : 0);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= taken && ::ftruncate(fd, end - taken) != 0)
        FullLog(LogError) << "the cut-short session record stays: " << std::strerror(errno) << std::endl;
    return error;
}

void SessionLog::reportStartSession()
{
    writeRecord("start session: ");
}

void SessionLog::reportStopSession()
{
    writeRecord("stop session: ");
}

} // namespace hx
