#include "log/SessionLog.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/LoginSessions.h"
#include "threading/Threads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace hx {

// The log folder may be one that other users can write to: a link planted at the name is not
// followed, a planted pipe neither holds the process nor receives the record, and only a
// regular file is written.
int SessionLog::prepareAndOpenSessionLog()
{
    const std::string name = FullLog::logDirectory() + "/sessions.txt";
    const int fd = io::openRegularFile(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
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
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        FullLog(LogError) << "the session record could not be written whole: " << std::strerror(errno) << std::endl;
    ::close(fd);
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
