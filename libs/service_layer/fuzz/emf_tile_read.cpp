// A picture of a peer's vector content: whatever the bytes, the binary reader takes one tile
// whole or refuses it, leaving the tile and the bytes as they were; a read tile is written
// again and reads back equal and is stored by a content's add event. The same bytes are also
// read as a message's text holding a tile. The first byte cuts the rest into two descriptors,
// so reads across descriptor boundaries are exercised too.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowTypeStore.h"
#include "presentation/JsonMessage.h"

#include "../../manager/fuzz/SplitInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

using service::EmfTile;

namespace {

bool emfFuzzSameTile(const EmfTile& a, const EmfTile& b)
{
    return std::memcmp(&a.mPlacement, &b.mPlacement, sizeof a.mPlacement) == 0 && a.mOption == b.mOption
           && a.mPlayerFlag == b.mPlayerFlag && a.mEmf->length() == b.mEmf->length()
           && (a.mEmf->length() == 0 || std::memcmp(a.mEmf->bytes(), b.mEmf->bytes(), a.mEmf->length()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    hx::mem::MemoryAtomList list = splitInput(data, size);
    const uint32_t before = list.length();
    EmfTile tile;
    if (tile.deserialize(list) != hx::NoError) {
        if (tile.hasPlayer() || list.length() != before)
            std::abort();
    } else {
        hx::mem::MemoryAtomList written;
        EmfTile again;
        if (tile.serialize(written) != hx::NoError || again.deserialize(written) != hx::NoError || !written.empty()
            || !emfFuzzSameTile(tile, again))
            std::abort();
        SmartPtr<service::WindowEmfContentProxy<service::WindowTypeStore4Proxy>> content(
            new service::WindowEmfContentProxy<service::WindowTypeStore4Proxy>);
        content->OnAddEmfEvent(-1, tile);
        if (content->tiles().size() != 1)
            std::abort();
    }

    EmfTile fromMessage;
    try {
        sl::JsonMessage message;
        message.reset(std::string(reinterpret_cast<const char*>(data), size));
        fromMessage.deserialize(message);
    } catch (const std::exception&) {
        // The JSON reader refuses a message of another shape by throwing, as its callers expect.
        return 0;
    }
    if (!fromMessage.mAdapter.empty())
        std::abort();
    return 0;
}
