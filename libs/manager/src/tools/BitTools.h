#pragma once
// Bit counting on the words of the bit grids.

#include <cstdint>

namespace std {

// Set bits in the low 32 bits of the word.
int distance(unsigned long word);
// Index of the highest set bit; 0 for 0 and 1.
int leadingOne(uint64_t value);
// Index of the lowest set bit, -1 for 0; a lowest bit at 31 or above answers 31.
int lowestOne(uint64_t value);

} // namespace std
