#pragma once
// The processes of the computer, read from /proc, and walks along their parent ids.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace hx::threading {

class ProcessInfo : public smart_ptr::Obj {
public:
    static constexpr size_t kNameSize = 260;

    ~ProcessInfo() override = default;

    bool operator<(const ProcessInfo& other) const { return mProcessId < other.mProcessId; }

    int64_t mProcessId = -1;
    int64_t mParentProcessId = -1;
    char mFileName[kNameSize] = {};
    char mAppName[kNameSize] = {};
    std::string mTitle;
    int32_t mTopLevelWindows = 0;
};

using ProcessList = std::set<ProcessInfo>;
using ProcessChain = std::deque<std::pair<long, std::string>>;

// Adds every process (filter -1) or the one with the filter id; entries already in the set
// stay. An unreadable table leaves the set as it was. Always true.
bool GetProcessList(ProcessList& list, long filter);
// The short command name of a process; sl_GeneralException (out unchanged) when there is none.
ErrorID GetProcessCommand(int processId, std::string& out);
// Appends the descendants of a process, depth first in ascending id order.
void getChildren(ProcessChain* chain, long processId);
// Appends the process and its ancestors; nothing for -1. A repeated id ends the walk.
void getParents(ProcessChain* chain, long processId);

std::ostream& operator<<(std::ostream& os, const ProcessInfo& info);
std::ostream& operator<<(std::ostream& os, const ProcessList& list);

} // namespace hx::threading
