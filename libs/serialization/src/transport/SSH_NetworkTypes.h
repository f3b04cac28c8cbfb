#pragma once
// Constants shared by the SSH network and its SSH tunnel: the first local ports of the
// forwardings, the range of server-side ports, and the connection state both report.

#include <cstdint>

namespace sl {

class SSH_NetworkTypes {
public:
    enum CONNECTION_STATE : int32_t { DISCONNECTED = 0, CONNECTING = 1, CONNECTED = 2 };

    static constexpr int32_t cDefaultLocalListenPort = 15000;
    static constexpr int32_t cDefaultLocalSocksPort = 15500;
    static constexpr int32_t cLowestRemoteListenPort = 1024;
    // Exclusive upper bound of remote ports and of the local port search.
    static constexpr int32_t cHighestRemoteListenPort = 65535;
};

} // namespace sl
