// The compact rectangle-list form from a buffer: any bytes decode or answer an error with
// the buffer unchanged; what decodes is taken off the front exactly, and a decoded list
// that fits the form codes back to the same bytes' rectangles.
#include "SplitInput.h"
#include "graphic/Geometry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list = splitInput(data, size);
    const uint32_t before = list.length();
    hx::Rectlist rects;
    if (rects.deserialize(list) != hx::NoError) {
        if (list.length() != before || !rects.empty())
            std::abort();
        return 0;
    }
    hx::mem::MemoryAtomList again;
    if (rects.serialize(again) == hx::NoError) {
        hx::Rectlist decoded;
        if (decoded.deserialize(again) != hx::NoError || decoded != rects || !again.empty())
            std::abort();
    }
    return 0;
}
