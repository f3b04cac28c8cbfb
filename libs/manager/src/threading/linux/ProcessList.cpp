#include "threading/linux/ProcessList.h"
#include "log/FullLog.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace hx::threading {

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses, so it
// ends at the last ')'.
bool readStat(long processId, ProcessInfo& info)
{
    std::ifstream in("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long long parent = -1;
    if (!(rest >> state >> parent))
        return false;
    const std::string name = line.substr(open + 1, close - open - 1);
    info.mProcessId = processId;
    info.mParentProcessId = parent;
    std::strncpy(info.mFileName, name.c_str(), ProcessInfo::kNameSize - 1);
    info.mTopLevelWindows = 1;
    return true;
}

bool parseProcessId(const char* text, long& id)
{
    char* end = nullptr;
    id = std::strtol(text, &end, 10);
    return *text && *end == 0 && id > 0;
}

void addProcess(ProcessList& list, long processId)
{
    ProcessInfo info;
    if (readStat(processId, info))
        list.insert(info);
}

} // namespace

bool GetProcessList(ProcessList& list, long filter)
{
    if (filter != -1) {
        addProcess(list, filter);
        return true;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc"), ::closedir);
    if (!folder)
        return true;
    while (const dirent* entry = ::readdir(folder.get())) {
        long id = 0;
        if (parseProcessId(entry->d_name, id))
            addProcess(list, id);
    }
    return true;
}

ErrorID GetProcessCommand(int processId, std::string& out)
{
    ProcessInfo info;
    if (processId <= 0 || !readStat(processId, info)) {
        FullLog(LogError) << "Error getting command for PID " << processId << std::endl;
        return sl_GeneralException;
    }
    out = info.mFileName;
    return NoError;
}

namespace {

void appendChildren(ProcessChain& chain, const ProcessList& list, long processId, std::set<long>& seen)
{
    for (const auto& entry : list) {
        if (entry.mParentProcessId != processId || !seen.insert(static_cast<long>(entry.mProcessId)).second)
            continue;
        chain.emplace_back(static_cast<long>(entry.mProcessId), entry.mFileName);
        appendChildren(chain, list, static_cast<long>(entry.mProcessId), seen);
    }
}

} // namespace

// One reading of the table serves the whole walk, so the result is one consistent picture.
void getChildren(ProcessChain* chain, long processId)
{
    ProcessList list;
    GetProcessList(list, -1);
    std::set<long> seen{processId};
    appendChildren(*chain, list, processId, seen);
}

void getParents(ProcessChain* chain, long processId)
{
    ProcessList list;
    GetProcessList(list, -1);
    std::set<long> seen;
    while (processId != -1 && seen.insert(processId).second) {
        ProcessInfo key;
        key.mProcessId = processId;
        const auto entry = list.find(key);
        if (entry == list.end())
            return;
        chain->emplace_back(processId, entry->mFileName);
        processId = static_cast<long>(entry->mParentProcessId);
    }
}

std::ostream& operator<<(std::ostream& os, const ProcessInfo& info)
{
    return os << "process: " << info.mProcessId << ", appName: " << info.mAppName << ", title: \"" << info.mTitle
              << "\", file name: \"" << info.mFileName << "\", has " << info.mTopLevelWindows
              << " top level windows.";
}

std::ostream& operator<<(std::ostream& os, const ProcessList& list)
{
    for (const auto& info : list)
        os << "  " << info << std::endl;
    return os;
}

} // namespace hx::threading
