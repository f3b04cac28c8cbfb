#include "tools/BitTools.h"

namespace std {

int distance(unsigned long word) { return __builtin_popcount(static_cast<uint32_t>(word)); }

int leadingOne(uint64_t value) { return value <= 1 ? 0 : 63 - __builtin_clzll(value); }

int lowestOne(uint64_t value)
{
    if (value == 0)
        return -1;
    const int lowest = __builtin_ctzll(value);
    return lowest < 31 ? lowest : 31;
}

} // namespace std
