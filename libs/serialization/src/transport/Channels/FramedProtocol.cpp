#include "transport/Channels/FramedProtocol.h"

#include "tools/ByteOrder.h"

namespace sl {

void FramedProtocol::putTimeStamp(unsigned char* at, const hx::time::DateTime& time)
{
    hx::putLe64(at, static_cast<uint64_t>(time.seconds));
    hx::putLe16(at + 8, static_cast<uint16_t>(time.milliseconds));
}

hx::time::DateTime FramedProtocol::readTimeStamp(const unsigned char* at)
{
    hx::time::DateTime time;
    time.seconds = static_cast<int64_t>(hx::readLe64(at));
    time.milliseconds = hx::readLe16(at + 8);
    return time;
}

} // namespace sl
