#pragma once
// The kind of a channel connector, as bits, and the rule by which a mask of such bits filters
// connectors. Call addresses carry a mask to restrict the channels they name; channel hubs
// count their connected channels per mask.

#include <cstdint>

namespace sl {

// A connector's own value names its kind; other values occur as filter masks (24 selects the
// recorder's channels, -25 every channel whose kind has neither bit 8 nor bit 16).
enum ConnectorBehaviour : int32_t {
    RPC_SERVER_CONNECTOR = 1,
    NETWORK_CHANNEL_CONNECTOR = 4,
    RECORDER_CONNECTOR = 8,
    ALL_CONNECTORS = -1,
};

// A connector of kind `behaviour` passes the mask when it has no bit outside the mask.
inline bool passesBehaviourFilter(ConnectorBehaviour mask, ConnectorBehaviour behaviour)
{
    return (static_cast<uint32_t>(behaviour) & ~static_cast<uint32_t>(mask)) == 0;
}

// The change of a channel that the RPC server's route signal reports.
enum ConnectorState : int32_t { CHANNEL_REMOVED = 1, CHANNEL_ADDED = 2, CHANNEL_GRANTED = 3 };

} // namespace sl
