#include "support/ByteBufferText.h"

namespace test_support {

std::string contents(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

hx::mem::MemoryAtomList listOf(const std::string& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace test_support
