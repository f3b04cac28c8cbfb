/*
 * Compares, copies and hashes DCT tiles through their raw coefficient array; equals tests the kind
 * first, because the cast to DctTile is valid only for a tile of that kind.
 */
#include "bitmap_compression/DctTile.h"

#include "mem/Crc.h"

namespace service::bmp_processing {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "coefficients are hashed as they lie in memory");

bool DctTile::equals(const MicroTile& other, const TileMask&) const
{
    return other.GetType() == GetType() && static_cast<const DctTile&>(other).mCoefficients == mCoefficients;
}

MicroTile* DctTile::Clone() const
{
    return new DctTile(*this);
}

void DctTile::UpdateHash(hx::Crc16& crc) const
{
    crc.crc16_update(mCoefficients.data(), sizeof(mCoefficients));
}

} // namespace service::bmp_processing
