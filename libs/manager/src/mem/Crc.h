#pragma once
// Running checksums that chain over calls: feeding a text in pieces gives the same value as
// feeding it at once, and the register always holds the finished checksum.

#include <array>
#include <cstddef>
#include <cstdint>

namespace hx {

// CRC-16/USB: polynomial 0x8005 reflected, initial value and final XOR 0xFFFF.
class Crc16 {
public:
    static const std::array<uint16_t, 256> crc16tab;

    uint16_t crc16_update(const void* p, size_t n);
    // Feeds n bytes while copying them from `from` to `to`.
    uint16_t crc16_update_and_copy(unsigned char* to, const unsigned char* from, size_t n);
    uint16_t value() const { return mRegister; }

private:
    uint16_t mRegister = 0;
};

// The CRC-32 of zlib (ISO-HDLC, IEEE 802.3).
class Crc32 {
public:
    uint32_t crc32_update(const void* p, size_t n);
    // The register with its bytes reversed: stored in little-endian order it reads big-endian.
    uint32_t crc32_final_big() const;
    uint32_t value() const { return mRegister; }

private:
    uint32_t mRegister = 0;
};

} // namespace hx
