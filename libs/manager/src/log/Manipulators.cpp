#include "log/Manipulators.h"

#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "log/LogDuration.h"
#include "threading/linux/ProcessList.h"
#include "unix/basic_service_unix.h"

#include <cerrno>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace hx {

std::ostream& lastError(std::ostream& os)
{
    const int error = errno;
    os << "\n";
    FullLog::incTab(1);
    tab(os) << "os error: " << error << ", no description available.";
    FullLog::incTab(-1);
    return os;
}

std::ostream& lastSockError(std::ostream& os)
{
    return lastError(os);
}

std::ostream& numberProzessors(std::ostream& os)
{
    return os << "existing processors: " << sysconf(_SC_NPROCESSORS_CONF)
              << ", active processors: " << sysconf(_SC_NPROCESSORS_ONLN);
}

std::ostream& currentProcesses(std::ostream& os)
{
    threading::ProcessList processes;
    threading::GetProcessList(processes, -1);
    for (const threading::ProcessInfo& process : processes)
        tab(os) << process << "\n";
    return os;
}

std::ostream& currentHardware(std::ostream& os)
{
    return os;
}

std::ostream& currentModules(std::ostream& os)
{
    return tab(os) << "currentModules(...) for this platform not yet implemented..\n";
}

std::ostream& moduleVersion(std::ostream& os)
{
    std::string name;
    unsigned int major = 0, minor = 0, build = 0, revision = 0;
    basic_service::LoadVersionInformation(name, major, minor, build, revision, 0);
    return os << major << "." << minor << "." << build << "." << revision << " (" << name << ")";
}

std::ostream& summarizeLogging(std::ostream& os)
{
    if (!FullLog::isStarted())
        return os << "FullLog object is not initialzed!\n";
    const auto& counts = LogContainer::countLogEvents;
    const std::string rule(58, '=');
    os << "\n"
       << rule << "\n"
       << "  log duration: " << secondsSinceLogStart() << " seconds\n"
       << "  exceptions  : " << counts[LogException] << "\n"
       << "  errors      : " << counts[LogError] << "\n"
       << "  warnings    : " << counts[LogWarning] << "\n"
       << "  profiles    : " << counts[LogProfile] << "\n"
       << "  infos       : " << counts[LogInfo] + counts[LogVerbose] << "\n"
       << rule << "\n";
    return os;
}

std::string addPrefix(const std::string& text, const std::string& prefix)
{
    if (text.empty())
        return text;
    auto isBreak = [](char c) { return c == '\n' || c == '\a'; };
    std::string result = prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (isBreak(text[i]) && i + 1 < text.size() && !isBreak(text[i + 1]))
            result += prefix;
    }
    return result;
}

std::string addCurrentTabs(const std::string& text)
{
    std::ostringstream indentation;
    tab(indentation);
    return addPrefix(text, indentation.str());
}

} // namespace hx
