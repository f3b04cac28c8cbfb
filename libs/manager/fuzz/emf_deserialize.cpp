// The metafile's byte form from a buffer: any bytes either decode, taking exactly the length
// word and the bytes it names off the front, or answer an error with the buffer and the
// metafile unchanged; what decodes codes back to the same bytes.
#include "SplitInput.h"
#include "graphic/Emf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool holds(const hx::Emf& emf, const unsigned char* bytes, uint32_t length)
{
    return emf.length() == length && (length == 0 || std::memcmp(emf.bytes(), bytes, length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list = splitInput(data, size);
    const uint32_t before = list.length();
    const unsigned char earlier[] = {0xE, 0x3F};
    hx::Emf emf;
    hx::mem::MemoryAtomList earlierForm;
    earlierForm.push_back_le32(sizeof earlier);
    earlierForm.push_back(earlier, sizeof earlier);
    if (emf.deserialize(earlierForm) != hx::NoError)
        std::abort();

    if (emf.deserialize(list) != hx::NoError) {
        if (list.length() != before || !holds(emf, earlier, sizeof earlier))
            std::abort();
        return 0;
    }
    if (list.length() != before - 4 - emf.length() || emf.handle() != hx::Emf::kDummyHandle)
        std::abort();
    hx::mem::MemoryAtomList again;
    emf.serialize(again);
    hx::Emf decoded;
    if (decoded.deserialize(again) != hx::NoError || !again.empty() ||
        !holds(decoded, emf.bytes(), emf.length()))
        std::abort();
    return 0;
}
