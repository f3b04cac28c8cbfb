#pragma once
// The operating system's random source (getrandom): the one place secrets, salts and
// identifiers that must not be guessed draw their randomness from.

#include <cstddef>
#include <cstdint>

namespace hx::OsRandom {

// Fills the buffer with random bytes; throws std::system_error when the system has no
// random source to give (never answers weak bytes instead).
void fill(void* buffer, size_t n);
// A uniformly distributed value below bound (bound >= 1), without modulo bias.
uint32_t below(uint32_t bound);

} // namespace hx::OsRandom
