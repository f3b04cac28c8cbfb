#include "applicationsharing/EmfTile.h"

#include "deflate/CompressState.h"
#include "log/FullLog.h"

#include <cstring>
#include <limits>

namespace service {

namespace {

constexpr unsigned cEmfTileLevel = 1;
constexpr unsigned cEmfTileWindowBits = 14;
// The corners, the option byte and the flag byte, before the metafile's own form.
constexpr uint32_t cEmfTileFieldsLength = 34;

bool emfTileFitsShort(int32_t value)
{
    return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

bool emfTileCornerFits(const hx::RelativeCorner& c)
{
    return emfTileFitsShort(c.xShare) && emfTileFitsShort(c.yShare) && emfTileFitsShort(c.xOffset)
           && emfTileFitsShort(c.yOffset);
}

unsigned char* emfTilePutShort(unsigned char* p, int32_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    p[0] = static_cast<unsigned char>(bits);
    p[1] = static_cast<unsigned char>(bits >> 8);
    return p + 2;
}

unsigned char* emfTilePutLong(unsigned char* p, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
    return p + 4;
}

const unsigned char* emfTileGetShort(const unsigned char* p, int32_t& value)
{
    value = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    return p + 2;
}

const unsigned char* emfTileGetLong(const unsigned char* p, int32_t& value)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t{p[i]} << (8 * i);
    value = static_cast<int32_t>(bits);
    return p + 4;
}

unsigned char* emfTilePutCorner(unsigned char* p, const hx::RelativeCorner& c)
{
    p = emfTilePutShort(p, c.xShare);
    p = emfTilePutShort(p, c.yShare);
    p = emfTilePutShort(p, c.xOffset);
    p = emfTilePutShort(p, c.yOffset);
    p = emfTilePutLong(p, c.yPos);
    return emfTilePutLong(p, c.xPos);
}

const unsigned char* emfTileGetCorner(const unsigned char* p, hx::RelativeCorner& c)
{
    int32_t y = 0, x = 0;
    p = emfTileGetShort(p, c.xShare);
    p = emfTileGetShort(p, c.yShare);
    p = emfTileGetShort(p, c.xOffset);
    p = emfTileGetShort(p, c.yOffset);
    p = emfTileGetLong(p, y);
    p = emfTileGetLong(p, x);
    c.yPos = static_cast<hx::RelativeCorner::Y_Pos>(y);
    c.xPos = static_cast<hx::RelativeCorner::X_Pos>(x);
    return p;
}

// Deflates the block in place with the thread's stream, restarted so the tile stands alone.
hx::ErrorID emfTileDeflate(hx::mem::MemoryAtomList& block)
{
    hx::CompressState* state = hx::CompressStateSingleton::get();
    if (state->mode() == hx::CompressState::Deflating && state->level() != cEmfTileLevel)
        state->releaseCompressionStates();
    if (state->initializeCompressionStates(cEmfTileLevel) != 0)
        return hx::dl_CompressionError;
    return state->deflate(block);
}

// Inflates exactly `expected` bytes or refuses: nothing may grow beyond what U announced.
hx::ErrorID emfTileInflate(hx::mem::MemoryAtomList& block, uint32_t expected)
{
    hx::CompressState* state = hx::CompressStateSingleton::get();
    if (state->initializeDecompressionStates(cEmfTileWindowBits) != 0)
        return hx::dl_CompressionError;
    if (const hx::ErrorID error = state->inflate(block, expected, expected))
        return error;
    return block.length() == expected ? hx::NoError : hx::sl_DataContentError;
}

} // namespace

EmfTile::EmfTile(const EmfTile& other)
    : sl::IProperty(other), mPlacement(other.mPlacement), mOption(other.mOption), mPlayerFlag(other.mPlayerFlag),
      mEmf(other.mEmf), mAdapter(other.mAdapter)
{
}

EmfTile& EmfTile::operator=(const EmfTile& other)
{
    mPlacement = other.mPlacement;
    mOption = other.mOption;
    mPlayerFlag = other.mPlayerFlag;
    mEmf = other.mEmf;
    // New descriptors over the same bytes: a plain assignment would name the other's chain,
    // which neither tile could then change while the other reads it.
    if (&other != this) {
        mAdapter.clear();
        other.mAdapter.peek(mAdapter);
    }
    return *this;
}

void EmfTile::describe(sl::ClassDescription<EmfTile>& c)
{
    c.base<sl::IProperty>();
    c.xmlName("EmfTile");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "EmfTile", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
    c.property("mAdapter", &EmfTile::mAdapter);
}

hx::ErrorID EmfTile::serialize(hx::mem::MemoryAtomList& out) const
{
    if (!emfTileCornerFits(mPlacement.topLeft) || !emfTileCornerFits(mPlacement.bottomRight))
        return hx::hx_WrongParameter;
    unsigned char fields[cEmfTileFieldsLength];
    unsigned char* p = emfTilePutCorner(fields, mPlacement.topLeft);
    p = emfTilePutCorner(p, mPlacement.bottomRight);
    p[0] = mOption;
    p[1] = mPlayerFlag ? 1 : 0;
    hx::mem::MemoryAtomList block(fields, sizeof fields);
    if (mEmf)
        mEmf->serialize(block);
    else
        block.push_back_le32(0);
    const uint32_t inner = block.length();
    if (const hx::ErrorID error = emfTileDeflate(block))
        return error;
    out.push_back_le32(inner);
    out.push_back_le32(block.length());
    out.push_back(block);
    return hx::NoError;
}

hx::ErrorID EmfTile::deserialize(hx::mem::MemoryAtomList& in)
{
    unsigned char lengths[8];
    if (in.copy_front(lengths, sizeof lengths) != hx::NoError)
        return hx::sl_DataContentError;
    int32_t inner = 0, compressed = 0;
    emfTileGetLong(lengths, inner);
    emfTileGetLong(lengths + 4, compressed);
    const auto innerLength = static_cast<uint32_t>(inner), compressedLength = static_cast<uint32_t>(compressed);
    if (innerLength < cHeadLength || innerLength > cMaxInnerLength || compressedLength > in.length() - 8)
        return hx::sl_DataContentError;

    hx::mem::MemoryAtomList frame, block;
    if (in.peek_front(frame, 8 + compressedLength) != hx::NoError || frame.pop_front(8) != hx::NoError)
        return hx::sl_DataContentError;
    frame.copy(block);
    if (emfTileInflate(block, innerLength) != hx::NoError)
        return hx::sl_DataContentError;

    unsigned char fields[cEmfTileFieldsLength];
    block.pop_front(fields, sizeof fields);
    SmartPtr<hx::Emf> player(new hx::Emf);
    if (player->deserialize(block) != hx::NoError || !block.empty())
        return hx::sl_DataContentError;

    hx::RelativeRectRegion placement;
    const unsigned char* p = emfTileGetCorner(fields, placement.topLeft);
    p = emfTileGetCorner(p, placement.bottomRight);
    mPlacement = placement;
    mOption = p[0];
    mPlayerFlag = p[1] != 0;
    mEmf = player;
    in.pop_front(8 + compressedLength);
    return hx::NoError;
}

void EmfTile::serialize(sl::Message& message) const
{
    mAdapter.clear();
    if (const hx::ErrorID error = serialize(mAdapter))
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__) << "EmfTile not written: " << error;
    IProperty::serialize(message);
}

sl::ISerializable* EmfTile::deserialize(sl::Message& message)
{
    mAdapter.clear();
    sl::ISerializable* result = IProperty::deserialize(message);
    if (deserialize(mAdapter) != hx::NoError) {
        hx::FullLog(hx::LogError).site(__FILE__, __LINE__)
            << "EmfTile of " << mAdapter.length() << " bytes refused";
        mEmf = nullptr;
    }
    mAdapter.clear();
    return result;
}

hx::Rect EmfTile::rectIn(const hx::Rect& box) const
{
    const hx::Point a = mPlacement.topLeft.Absolute(box), b = mPlacement.bottomRight.Absolute(box);
    return hx::Rect(a.x, a.y, b.x, b.y);
}

} // namespace service
