#pragma once
// The changes of a layered bitmap's global palette (255 colours, indices 0-254) that an encoder
// hands to its peers: entries merged into other entries, and colours of new or changed
// entries. It travels as the argument of the bitmap window content's palette event, its one
// reflected member holding the compact byte form below.
//
// Byte form (counts one byte, colours 32-bit little-endian, each map's indices as 8-bit steps
// from the previous index, the first from 0, in ascending index order):
//   nA, nA steps, nA colours                      table colours
//   nB, nRuns, nRuns (step, count) pairs, nB colours   colours every palette tile rereads
//   nC, nC (merged index, keeping index) pairs     moves
//
// A peer's update is all or nothing: an index outside the table or a count that runs past the
// bytes refuses the whole update, so a receiver never applies a part of it. An update is built
// and read on one thread.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace service::bmp_processing {

class PaletteUpdate : public sl::IProperty {
    SL_REFLECTED_CLASS(PaletteUpdate, "service::bmp_processing::PaletteUpdate")
public:
    // Indices 0-254 name palette entries; 255 lies outside the table.
    static constexpr uint32_t kPaletteEntries = 255;

    using ColorMap = std::map<uint32_t, uint32_t>;
    // (merged index, keeping index): the merged entry takes the keeping entry's colour, and
    // palette tiles that used the merged index use the keeping index instead.
    using Move = std::pair<uint8_t, uint8_t>;

    static void describe(sl::ClassDescription<PaletteUpdate>& c);

    bool empty() const { return mTableColors.empty() && mTileColors.empty() && mMoves.empty(); }

    // Appends the byte form. An index the table does not have, or more moves than one count
    // byte carries, is hx_WrongFormat and appends nothing.
    hx::ErrorID serialize(hx::mem::MemoryAtomList& out) const;
    // Takes the byte form from the front of `in`, replacing all three members. A bad form is
    // hx_WrongFormat: the update is left empty and `in` unchanged.
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

    // mAdapter is filled with the byte form, then the reflected members are written.
    void serialize(sl::Message& message) const override;
    // Reads the reflected members and takes the byte form from mAdapter; a refused form
    // leaves the update empty, so that applying it changes nothing.
    sl::ISerializable* deserialize(sl::Message& message) override;

    // Colours that change the receiver's palette table only.
    ColorMap mTableColors;
    // Colours set and then reread by every palette tile: an encoder pass's new entries or a
    // whole palette for a peer that starts from nothing.
    ColorMap mTileColors;
    std::vector<Move> mMoves;
    // The byte form while the update travels in a message.
    mutable hx::mem::MemoryAtomList mAdapter;
};

} // namespace service::bmp_processing
