// Binary parts of received packages: a reader driven by the input's own bytes reads strings,
// lists, numbers and raw bytes; whatever the length prefixes claim, reads stay inside the
// bytes present and the first failure stops every later read.
#include "presentation/SerialScatterGather.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather);
    package->push_back(data + 1, static_cast<uint32_t>(size - 1));
    for (size_t step = 0; step < 64 && package->readError() == hx::NoError && !package->empty(); ++step) {
        const uint32_t before = package->length();
        switch ((data[0] >> (step % 4 * 2)) & 3) {
        case 0: {
            std::string s;
            *package >> s;
            break;
        }
        case 1: {
            hx::mem::MemoryAtomList list;
            *package >> list;
            break;
        }
        case 2: {
            unsigned long number = 0;
            *package >> number;
            break;
        }
        default: {
            char bytes[16];
            *package >> std::pair<void*, unsigned>(bytes, 1 + step % 16);
        }
        }
        if (package->readError() != hx::NoError && package->length() != before)
            std::abort();
    }
    return 0;
}
