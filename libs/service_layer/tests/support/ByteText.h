#pragma once
// Byte buffers of the stream and clipboard tests written and read as text, and a recognisable
// byte pattern whose every block differs from its neighbours.

#include "mem/MemoryAtomList.h"

#include <string>

namespace test_support {

inline hx::mem::MemoryAtomList bytes(const std::string& text)
{
    return hx::mem::MemoryAtomList(text.data(), static_cast<uint32_t>(text.size()));
}

inline std::string text(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

inline std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 65536) % 251);
    return s;
}

} // namespace test_support
