#pragma once
// One picture of a window's vector content: a complete metafile and the rectangle, relative to
// the content's box, in which it lies. A plain value: a copy shares the player and the byte
// blocks, never the metafile's bytes.
//
// Binary form (little-endian): U, the inner block's length, and C, its compressed length, then
// the inner block as one zlib stream (level 1, 14 window bits, memory level 7, closed by a sync
// flush only, so without final block and checksum). Inner block: per corner (top-left, then
// bottom-right) the share and offset fields as 16 bits each (x share, y share, x offset,
// y offset), then the y edge and the x edge as 32 bits each; the option byte; the player flag
// byte; the metafile in its own byte form (32-bit length N, then N bytes), so U = 38 + N.
//
// Message form: the property set "EmfTile" whose one byte-array property "mAdapter" carries
// the binary form.

#include "ErrorID.h"
#include "graphic/Emf.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>

namespace service {

class EmfTile : public sl::IProperty {
    SL_REFLECTED_CLASS(EmfTile, "service::EmfTile")
public:
    static constexpr uint32_t cHeadLength = 38;
    // A peer's inner block may not claim more: the reader allocates what U announces.
    static constexpr uint32_t cMaxInnerLength = 64u << 20;

    EmfTile() = default;
    EmfTile(const EmfTile& other);
    EmfTile& operator=(const EmfTile& other);
    ~EmfTile() override = default;

    static void describe(sl::ClassDescription<EmfTile>& c);

    // Appends the binary form. A share or offset outside the 16-bit range would arrive altered,
    // so it is refused with hx_WrongParameter and nothing is written. A tile without a player
    // writes an empty metafile.
    hx::ErrorID serialize(hx::mem::MemoryAtomList& out) const;
    // Takes one binary form from the front. A frame shorter than its lengths, an inner block
    // longer than cMaxInnerLength, a stream that does not inflate to exactly U bytes, or an
    // inner block other than 38 + N bytes answers sl_DataContentError, leaving the tile and
    // `in` as they were.
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

    // mAdapter is refilled with the binary form, then written.
    void serialize(sl::Message& message) const override;
    // Reads mAdapter and decodes it, leaving it empty. A refused binary form is logged and
    // leaves the tile without a player: such a tile is never stored.
    sl::ISerializable* deserialize(sl::Message& message) override;

    // The tile's rectangle in a box.
    hx::Rect rectIn(const hx::Rect& box) const;
    // Every tile read from a peer holds one.
    bool hasPlayer() const { return bool(mEmf); }

    hx::RelativeRectRegion mPlacement;
    // Carried, never interpreted.
    uint8_t mOption = 0;
    // Handed to the player with the placement.
    bool mPlayerFlag = false;
    SmartPtr<hx::Emf> mEmf;
    // The binary form while the message form is written; empty after a read.
    mutable hx::mem::MemoryAtomList mAdapter;
};

} // namespace service
