#pragma once
// The mouse commands a view sent as remote control and has not yet seen coming back from the
// remote pointer, oldest first. An echo resolves its command and every older one, which the
// remote side has passed by then. A peer that never echoes cannot make it grow without end: the
// oldest commands give way beyond the bound. A command at the place of the newest one leaves the
// pointer there and is echoed with it: it is not tracked apart, since no report of its own may
// come for it.

#include "remote_access/RemoteControlActions.h"

#include <cstddef>
#include <deque>

class TrackMouseCommands {
public:
    static constexpr size_t cMaximumTracked = 256;

    void track(const service::remote_control::MouseAction& command);
    // True when a tracked command has the reported position; it and the older ones are dropped.
    bool resolve(const service::remote_control::MouseAction& reported);
    void clear() { mCommands.clear(); }
    size_t size() const { return mCommands.size(); }

private:
    std::deque<service::remote_control::MouseAction> mCommands;
};
