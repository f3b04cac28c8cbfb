/*
 * Computes two running checksums, a table-driven CRC-16 and zlib's CRC-32. Both registers hold the
 * finished value between calls; the CRC-16 methods undo the final inversion on entry and redo it
 * before returning, so bulk and copying calls can be mixed on one object. The bulk path looks up
 * eight bytes at a time in tables derived from the single-byte table.
 */
#include "mem/Crc.h"

#include <zlib.h>

#include <climits>

namespace hx {

namespace {

// Entry i is i taken through eight shift steps of the reflected polynomial; i = 1 ends as 0xC0C1.
constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
        table[i] = static_cast<uint16_t>(r);
    }
    return table;
}

// Slicing by eight: table k gives the register contribution of a byte that k more bytes
// follow, so eight bytes take eight independent look-ups instead of a chain of eight.
using Crc16Slices = std::array<std::array<uint16_t, 256>, 8>;

Crc16Slices makeCrc16Slices(const std::array<uint16_t, 256>& first)
{
    Crc16Slices slices{};
    slices[0] = first;
    // Each table advances the one before it by a zero byte, the effect of one more byte following.
    for (size_t k = 1; k < slices.size(); ++k)
        for (unsigned i = 0; i < 256; ++i)
            slices[k][i] = static_cast<uint16_t>((slices[k - 1][i] >> 8) ^ first[slices[k - 1][i] & 0xFF]);
    return slices;
}

} // namespace

const std::array<uint16_t, 256> Crc16::crc16tab = makeCrc16Table();

uint16_t Crc16::crc16_update(const void* p, size_t n)
{
    static const Crc16Slices t = makeCrc16Slices(crc16tab);
    const auto* bytes = static_cast<const unsigned char*>(p);
    unsigned r = static_cast<uint16_t>(~mRegister);
    // The 16-bit register reaches only into the first two bytes, so the other six index their
    // tables directly.
    for (; n >= 8; n -= 8, bytes += 8)
        r = t[7][(r ^ bytes[0]) & 0xFF] ^ t[6][(r >> 8) ^ bytes[1]] ^ t[5][bytes[2]] ^ t[4][bytes[3]]
            ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    for (size_t i = 0; i < n; ++i)
        r = (r >> 8) ^ crc16tab[(r ^ bytes[i]) & 0xFF];
    mRegister = static_cast<uint16_t>(~r);
    return mRegister;
}

uint16_t Crc16::crc16_update_and_copy(unsigned char* to, const unsigned char* from, size_t n)
{
    unsigned r = static_cast<uint16_t>(~mRegister);
    for (size_t i = 0; i < n; ++i) {
        to[i] = from[i];
        r = (r >> 8) ^ crc16tab[(r ^ from[i]) & 0xFF];
    }
    mRegister = static_cast<uint16_t>(~r);
    return mRegister;
}

uint32_t Crc32::crc32_update(const void* p, size_t n)
{
    // zlib takes its length as uInt: longer inputs go in pieces.
    const auto* bytes = static_cast<const Bytef*>(p);
    // An empty input skips zlib, whose crc32 answers a null buffer with its initial value instead
    // of the register.
    while (n > 0) {
        const uInt piece = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
        mRegister = static_cast<uint32_t>(crc32(mRegister, bytes, piece));
        bytes += piece;
        n -= piece;
    }
    return mRegister;
}

uint32_t Crc32::crc32_final_big() const
{
    // 0x11223344 becomes 0x44332211.
    const uint32_t r = mRegister;
    return (r >> 24) | ((r >> 8) & 0xFF00) | ((r << 8) & 0xFF0000) | (r << 24);
}

} // namespace hx
