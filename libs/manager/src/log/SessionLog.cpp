#include "log/SessionLog.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/LoginSessions.h"
#include "threading/Threads.h"

#include <ostream>
#include <sstream>

namespace hx {

void SessionLog::prepareAndOpenSessionLog(io::File& file)
{
    file.LazyOpen((FullLog::logDirectory() + "/sessions.txt").c_str(), "ab", 10, 50);
}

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
       << "; log file: '" << FullLog::logFile() << "'";
    return os;
}

void SessionLog::writeRecord(const char* prefix)
{
    SmartPtr<io::File> file(new io::File);
    prepareAndOpenSessionLog(*file);
    if (!file->isOpen())
        return;
    std::ostringstream record;
    record << prefix;
    createSessionDescription(record) << "\n";
    const std::string text = record.str();
    file->Write(text.data(), text.size());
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
