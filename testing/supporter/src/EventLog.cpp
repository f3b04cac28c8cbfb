#include "EventLog.h"

namespace scripted_supporter {

EventLog::EventLog(const std::string& path) : mPath(path)
{
    if (!path.empty())
        mFile.open(path, std::ios::app);
}

void EventLog::note(const std::string& event)
{
    if (mFile.is_open())
        mFile << event << std::endl;
}

} // namespace scripted_supporter
