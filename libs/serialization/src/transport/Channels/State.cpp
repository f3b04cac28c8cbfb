#include "transport/Channels/State.h"

namespace sl {

const hx::EnumNames& enumNames(State)
{
    static const hx::EnumNames names("State", {{CLOSED, "CLOSED"},
                                               {LISTENING, "LISTENING"},
                                               {ACCEPTING, "ACCEPTING"},
                                               {CONNECTING, "CONNECTING"},
                                               {CONNECTED, "CONNECTED"},
                                               {CLOSING, "CLOSING"},
                                               {DESTROYED, "DESTROYED"}});
    return names;
}

} // namespace sl
