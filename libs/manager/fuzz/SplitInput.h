#pragma once
// Fuzz input as a byte buffer of two descriptors: the first byte chooses the cut, so reads
// across descriptor boundaries are exercised too.
#include "mem/MemoryAtomList.h"

#include <cstddef>
#include <cstdint>

inline hx::mem::MemoryAtomList splitInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list;
    if (size == 0)
        return list;
    const size_t cut = data[0] % size;
    list.push_back(data + 1, static_cast<uint32_t>(cut));
    hx::mem::MemoryAtomList tail(data + 1 + cut, static_cast<uint32_t>(size - 1 - cut));
    list.push_back(tail);
    return list;
}
