#include "transport/Channels/WallClock.h"

#include <atomic>

namespace sl {
namespace {

std::atomic<WallClock::Source> gSource{nullptr};

} // namespace

hx::time::DateTime WallClock::now()
{
    const Source source = gSource.load(std::memory_order_acquire);
    return source ? source() : hx::time::DateTime::Current();
}

void WallClock::setSource(Source source)
{
    gSource.store(source, std::memory_order_release);
}

} // namespace sl
