#include "desktopsharing_views/TrackMouseCommands.h"

#include <algorithm>

void TrackMouseCommands::track(const service::remote_control::MouseAction& command)
{
    if (!mCommands.empty() && mCommands.back().position() == command.position())
        return;
    if (mCommands.size() == cMaximumTracked)
        mCommands.pop_front();
    mCommands.push_back(command);
}

bool TrackMouseCommands::resolve(const service::remote_control::MouseAction& reported)
{
    const auto echoed = std::find_if(mCommands.begin(), mCommands.end(), [&reported](const auto& command) {
        return command.position() == reported.position();
    });
    if (echoed == mCommands.end())
        return false;
    mCommands.erase(mCommands.begin(), echoed + 1);
    return true;
}
