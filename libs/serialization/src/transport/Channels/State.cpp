#include "transport/Channels/State.h"

namespace sl {

const hx::EnumNames& enumNames(State)
{
    // Never destroyed: a network thread logs each state its connection takes, also while exit
    // destroys the process's statics.
    static const hx::EnumNames& names = *new hx::EnumNames("State", {{CLOSED, "CLOSED"},
                                                                    {LISTENING, "LISTENING"},
                                                                    {ACCEPTING, "ACCEPTING"},
                                                                    {CONNECTING, "CONNECTING"},
                                                                    {CONNECTED, "CONNECTED"},
                                                                    {CLOSING, "CLOSING"},
                                                                    {DESTROYED, "DESTROYED"}});
    return names;
}

} // namespace sl
