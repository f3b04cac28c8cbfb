// Length-prefixed reads of transport frames and files: whatever the prefixes claim, reads
// stay inside the bytes present, a failed read changes nothing, and the bytes read plus the
// bytes left are exactly the input.
#include "SplitInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list = splitInput(data, size);

    std::string consumed;
    for (int round = 0; !list.empty() && round < 1000; ++round) {
        const uint32_t before = list.length();
        std::string s;
        if ((list >> s) == hx::NoError) {
            if (list.length() != before - 4 - s.size())
                std::abort();
            continue;
        }
        if (list.length() != before)
            std::abort();
        uint32_t claimed = 0;
        if (list.pop_front_le32(claimed) != hx::NoError)
            break;
        std::string rest;
        if (list.read(rest, claimed) == hx::NoError || !list.check_integrity())
            std::abort();
        list.pop_front(1);
    }
    return 0;
}
