#pragma once
// The states of an SSH network's transition history, oldest first, for tests to compare; call
// it on the network's owner thread.

#include "transport/SSH_Network.h"

#include <vector>

namespace test_support {

inline std::vector<int> historyStates(const sl::SSH_Network& network)
{
    sl::SSH_Network::History history;
    network.getStateHistory(history);
    std::vector<int> states;
    for (const sl::SSH_Network::StateLog& entry : history)
        states.push_back(entry.mState);
    return states;
}

} // namespace test_support
