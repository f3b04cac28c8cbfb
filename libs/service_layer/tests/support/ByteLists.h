#pragma once
// Block lists and the bytes they hold, for tests of readers and writers of byte forms.

#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const hx::mem::MemoryAtomList& list)
{
    Bytes bytes(list.length());
    if (!bytes.empty())
        list.copy(bytes.data());
    return bytes;
}

inline hx::mem::MemoryAtomList listOf(const Bytes& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace test_support
