#include "SerializationLifetime.h"

namespace sl {

hx::delegate::signal1<hx::LAYER_LIFETIME>& getSerializationLifetimeEvent()
{
    static hx::delegate::signal1<hx::LAYER_LIFETIME> event;
    return event;
}

} // namespace sl
