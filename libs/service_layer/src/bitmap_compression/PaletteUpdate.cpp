/*
 * Packs a palette update into a compact byte string and rebuilds one from it. Writing checks the
 * maps and moves first, then the put helpers fill one buffer that goes to the caller's list in a
 * single call. Reading runs front to back through FormReader into local containers, and the
 * caller's list and the members change only once the outcome is known. Nothing in the bytes names
 * a field, so writer and reader have to keep the same order. The message overloads carry the form
 * in mAdapter.
 */
#include "bitmap_compression/PaletteUpdate.h"

#include "log/FullLog.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

using Bytes = std::vector<uint8_t>;

// The lowest byte goes first: 0x11223344 is written as 44 33 22 11, the order FormReader::color
// expects.
void putColor(Bytes& bytes, uint32_t color)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(color >> shift));
}

bool indicesFit(const PaletteUpdate::ColorMap& colors)
{
    // The map is sorted, so its last key is the largest. Passing also means at most 255 entries,
    // so the size fits a count byte.
    return colors.empty() || colors.rbegin()->first < PaletteUpdate::kPaletteEntries;
}

// The 8-bit steps between consecutive indices, the first taken from 0.
Bytes indexSteps(const PaletteUpdate::ColorMap& colors)
{
    Bytes steps;
    uint32_t previous = 0;
    for (const auto& [index, color] : colors) {
        // Indices 3, 4 and 10 give the steps 3, 1 and 6. Keys ascend and serialize has checked
        // that they stay below 255, so each difference fits the byte.
        steps.push_back(static_cast<uint8_t>(index - previous));
        previous = index;
    }
    return steps;
}

void putColors(Bytes& bytes, const PaletteUpdate::ColorMap& colors)
{
    for (const auto& [index, color] : colors)
        putColor(bytes, color);
}

void putTableColors(Bytes& bytes, const PaletteUpdate::ColorMap& colors)
{
    bytes.push_back(static_cast<uint8_t>(colors.size()));
    const Bytes steps = indexSteps(colors);
    bytes.insert(bytes.end(), steps.begin(), steps.end());
    putColors(bytes, colors);
}

// Equal consecutive steps are sent as one (step, count) run; at most 255 entries make a run
// count fit its byte.
void putTileColors(Bytes& bytes, const PaletteUpdate::ColorMap& colors)
{
    bytes.push_back(static_cast<uint8_t>(colors.size()));
    const Bytes steps = indexSteps(colors);
    Bytes runs;
    // Indices 0, 1, 2, 3, 10 have the steps 0, 1, 1, 1, 7, which become the runs (0, 1), (1, 3),
    // (7, 1).
    for (size_t i = 0; i < steps.size();) {
        size_t end = i + 1;
        while (end < steps.size() && steps[end] == steps[i])
            ++end;
        runs.push_back(steps[i]);
        runs.push_back(static_cast<uint8_t>(end - i));
        i = end;
    }
    bytes.push_back(static_cast<uint8_t>(runs.size() / 2));
    bytes.insert(bytes.end(), runs.begin(), runs.end());
    putColors(bytes, colors);
}

// Reads from a shared copy of the list, so that the list itself loses its bytes only when the
// whole form was read.
class FormReader {
public:
    explicit FormReader(const hx::mem::MemoryAtomList& in) : mBytes(in), mStart(in.length()) {}

    uint32_t consumed() const { return mStart - mBytes.length(); }

    bool byte(uint8_t& value) { return mBytes.pop_front(&value, 1) == hx::NoError; }
    bool bytes(Bytes& values, uint32_t n)
    {
        values.resize(n);
        return mBytes.pop_front(values.data(), n) == hx::NoError;
    }
    bool color(uint32_t& value)
    {
        uint8_t raw[4];
        if (mBytes.pop_front(raw, 4) != hx::NoError)
            return false;
        // The top byte is widened to unsigned before its shift; as a promoted int, a value of 0x80
        // or more would be shifted into the sign bit.
        value = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
        return true;
    }
    // The colours of the given steps; false for a short list or an index beyond the table.
    bool colors(const Bytes& steps, PaletteUpdate::ColorMap& out)
    {
        uint8_t index = 0;
        for (uint8_t step : steps) {
            index = static_cast<uint8_t>(index + step);
            uint32_t value = 0;
            if (index >= PaletteUpdate::kPaletteEntries || !color(value))
                return false;
            out[index] = value;
        }
        return true;
    }

private:
    hx::mem::MemoryAtomList mBytes;
    uint32_t mStart;
};

bool readTableColors(FormReader& reader, PaletteUpdate::ColorMap& out)
{
    uint8_t count = 0;
    Bytes steps;
    return reader.byte(count) && reader.bytes(steps, count) && reader.colors(steps, out);
}

// The runs must announce exactly the entries whose colours follow.
bool readTileColors(FormReader& reader, PaletteUpdate::ColorMap& out)
{
    uint8_t count = 0;
    uint8_t runCount = 0;
    Bytes runs;
    if (!reader.byte(count) || !reader.byte(runCount) || !reader.bytes(runs, 2u * runCount))
        return false;
    Bytes steps;
    for (size_t i = 0; i < runs.size(); i += 2) {
        // Tested before the insert, so the steps never outgrow the count: with a count of 5, runs
        // of 1 and 3 leave room for one entry, and a further run of 2 is refused.
        if (steps.size() + runs[i + 1] > count)
            return false;
        steps.insert(steps.end(), runs[i + 1], runs[i]);
    }
    // A total below the count is refused too; the colours left over would otherwise be read as
    // moves.
    return steps.size() == count && reader.colors(steps, out);
}

bool readMoves(FormReader& reader, std::vector<PaletteUpdate::Move>& out)
{
    uint8_t count = 0;
    Bytes pairs;
    if (!reader.byte(count) || !reader.bytes(pairs, 2u * count))
        return false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        if (pairs[i] >= PaletteUpdate::kPaletteEntries || pairs[i + 1] >= PaletteUpdate::kPaletteEntries)
            return false;
        out.emplace_back(pairs[i], pairs[i + 1]);
    }
    return true;
}

} // namespace

void PaletteUpdate::describe(sl::ClassDescription<PaletteUpdate>& c)
{
    c.base<sl::IProperty>();
    // Only mAdapter is reflected: the maps and moves reach a peer solely through the bytes packed
    // into it.
    c.property("mAdapter", &PaletteUpdate::mAdapter);
}

hx::ErrorID PaletteUpdate::serialize(hx::mem::MemoryAtomList& out) const
{
    const auto outsideTable = [](const Move& move) {
        return move.first >= kPaletteEntries || move.second >= kPaletteEntries;
    };
    // All checks come before the first byte is written, which leaves `out` untouched on failure
    // and lets the counts and moves fit their bytes.
    if (!indicesFit(mTableColors) || !indicesFit(mTileColors) || mMoves.size() > 255
        || std::any_of(mMoves.begin(), mMoves.end(), outsideTable))
        return hx::hx_WrongFormat;

    Bytes bytes;
    putTableColors(bytes, mTableColors);
    putTileColors(bytes, mTileColors);
    bytes.push_back(static_cast<uint8_t>(mMoves.size()));
    for (const Move& move : mMoves) {
        bytes.push_back(move.first);
        bytes.push_back(move.second);
    }
    out.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return hx::NoError;
}

hx::ErrorID PaletteUpdate::deserialize(hx::mem::MemoryAtomList& in)
{
    ColorMap tableColors;
    ColorMap tileColors;
    std::vector<Move> moves;
    FormReader reader(in);
    const bool whole =
        readTableColors(reader, tableColors) && readTileColors(reader, tileColors) && readMoves(reader, moves);
    if (whole)
        in.pop_front(reader.consumed());
    mTableColors = whole ? std::move(tableColors) : ColorMap();
    mTileColors = whole ? std::move(tileColors) : ColorMap();
    mMoves = whole ? std::move(moves) : std::vector<Move>();
    return whole ? hx::NoError : hx::hx_WrongFormat;
}

void PaletteUpdate::serialize(sl::Message& message) const
{
    // serialize appends, so the bytes of an earlier message have to go first.
    mAdapter.clear();
    // The peer refuses the empty form that an update of impossible indices leaves behind.
    if (serialize(mAdapter) != hx::NoError)
        hx::FullLog(hx::LogError) << "palette update with an index outside the palette not sent";
    IProperty::serialize(message);
}

sl::ISerializable* PaletteUpdate::deserialize(sl::Message& message)
{
    mAdapter.clear();
    IProperty::deserialize(message);
    // A refused form stays in mAdapter, so the logged length is that of the bytes received.
    if (deserialize(mAdapter) != hx::NoError)
        hx::FullLog(hx::LogWarning) << "malformed palette update of " << mAdapter.length() << " bytes refused";
    return this;
}

} // namespace service::bmp_processing
