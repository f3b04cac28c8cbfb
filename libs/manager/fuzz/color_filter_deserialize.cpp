// The colour filter's byte form from a buffer: any bytes read as one filter or answer an
// error with the buffer and the filter unchanged; what reads is taken off the front exactly
// and writes back as an equal filter.
#include "SplitInput.h"
#include "graphic/ColorFilter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list = splitInput(data, size);
    const uint32_t before = list.length();
    hx::ColorFilter filter(3, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    const hx::ColorFilter original = filter;
    if (filter.deserialize(list) != hx::NoError) {
        if (list.length() != before || !filter.equals(original))
            std::abort();
        return 0;
    }
    const uint32_t taken = before - list.length();
    if (taken != 1 && taken != 9 && taken != 17)
        std::abort();
    hx::mem::MemoryAtomList again;
    filter.serialize(again);
    hx::ColorFilter decoded;
    if (decoded.deserialize(again) != hx::NoError || !decoded.equals(filter) || !again.empty())
        std::abort();
    return 0;
}
