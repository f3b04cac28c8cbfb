#pragma once
// A hexadecimal dump of memory for diagnostics: per line the address, the bytes in hex
// ("??" past the end) and the printable characters.

#include <cstdint>
#include <iosfwd>

namespace std {

// perLine bytes a line (0 counts as 1); the stream's fill character is kept.
ostream& dumpMemory(ostream& stream, const void* data, uint32_t length, uint32_t perLine);

} // namespace std
