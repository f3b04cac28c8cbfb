#pragma once
// Byte strings made of length-prefixed fields, each a 32-bit big-endian length and that many
// bytes: the SSH wire form, which the SFTP server's host-key file uses. Header-only, so that
// the helper programs, which link none of the project's libraries, read it the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::io {

// The fields of bytes, in order; false when the lengths do not add up to the whole string.
inline bool splitLengthPrefixedFields(const std::string& bytes, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4)
            return false;
        std::uint32_t length = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            length = (length << 8) | static_cast<unsigned char>(bytes[at + byte]);
        at += 4;
        if (length > bytes.size() - at)
            return false;
        fields.push_back(bytes.substr(at, length));
        at += length;
    }
    return true;
}

} // namespace hx::io
