#include "mem/Crc.h"

#include <zlib.h>

#include <climits>

namespace hx {

namespace {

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

} // namespace

const std::array<uint16_t, 256> Crc16::crc16tab = makeCrc16Table();

uint16_t Crc16::crc16_update(const void* p, size_t n)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    unsigned r = static_cast<uint16_t>(~mRegister);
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
    const uint32_t r = mRegister;
    return (r >> 24) | ((r >> 8) & 0xFF00) | ((r << 8) & 0xFF0000) | (r << 24);
}

} // namespace hx
