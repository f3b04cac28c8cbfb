#pragma once
// Comparing secrets (passwords, tokens) without telling an observer of the time how much of a
// guess was right.

#include <algorithm>
#include <cstddef>
#include <string>

namespace hx {

// Byte-wise equality whose time depends on the longer length only, never on where the texts
// first differ.
inline bool equalInConstantTime(const std::string& a, const std::string& b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

} // namespace hx
