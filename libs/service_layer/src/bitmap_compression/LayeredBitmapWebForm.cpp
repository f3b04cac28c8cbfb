// The web form of the layers: a rectangle of the palette or true-colour layer as a PNG image,
// of the DCT layer as a JPEG file, for the recorder, which stores images rather than tiles;
// and the readers that take such images back into the layers.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTiles.h"
#include "bitmap_compression/Quv8Layers.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/PngBitmap.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <array>
#include <vector>

namespace service::bmp_processing {

namespace {

constexpr unsigned char kWebFormEmptyIndex = 254;
constexpr unsigned char kWebFormFilterNone = 0;

// What one position of a tile row shows: left out by the filter, or the layer's tile there
// (null when it has none).
struct WebFormCell {
    bool passes;
    const MicroTile* tile;
};

uint32_t webFormPixels(const hx::Rect& rect, int64_t tiles)
{
    return rect.isEmpty() ? 0 : static_cast<uint32_t>(tiles * kTileSide);
}

// Signature and header, which the recorder keeps apart from the image data.
void writeWebFormHead(hx::mem::MemoryAtomList& head, const hx::Rect& rect, hx::PNG_COLORTYPE type)
{
    hx::PngBitmap png;
    png.mWriteEnd = false;
    png.mChunks.push_back(SmartPtr<hx::PngChunk>(
        new hx::IHDR(webFormPixels(rect, rect.width()), webFormPixels(rect, rect.height()), type)));
    png.serialize(head);
}

// The chunks after the header (the palette first, when there is one), then the end chunk.
void writeWebFormBody(hx::mem::MemoryAtomList& body, const SmartPtr<hx::PngChunk>& palette,
                      const SmartPtr<hx::IDAT>& image)
{
    hx::PngBitmap png;
    png.mWriteSignature = false;
    if (palette)
        png.mChunks.push_back(palette);
    png.mChunks.push_back(SmartPtr<hx::PngChunk>(image.get()));
    png.serialize(body);
}

// The tile rows of the image: none for an empty rectangle, even one with a height.
int32_t webFormRowsEnd(const hx::Rect& rect)
{
    return rect.isEmpty() ? rect.top : rect.bottom;
}

std::vector<WebFormCell> webFormTileRow(const LayeredBitmapEx& bitmap, LAYER layer, const hx::Rect& rect, int32_t y,
                                        const hx::BitArray* mask, const hx::StatBitArray* coarse,
                                        hx::StatBitArray* sent)
{
    std::vector<WebFormCell> cells;
    cells.reserve(static_cast<size_t>(rect.width()));
    for (int32_t x = rect.left; x < rect.right; ++x) {
        const hx::Point position(x, y);
        const bool passes = LayeredBitmapEx::isTileAllowed(position, mask, coarse, sent);
        cells.push_back({passes, passes ? bitmap.GetTile(position, layer) : nullptr});
    }
    return cells;
}

int webFormTileCount(const std::vector<WebFormCell>& cells)
{
    int count = 0;
    for (const WebFormCell& cell : cells)
        count += cell.tile != nullptr;
    return count;
}

// Writes the 16 scan lines of one tile row, each a filter byte and the cells' pixel rows.
template <class RowWriter>
void writeWebFormScanlines(hx::mem::MemoryAtomList& out, const std::vector<WebFormCell>& cells,
                           const RowWriter& writeRow)
{
    for (int row = 0; row < kTileSide; ++row) {
        out.push_back(&kWebFormFilterNone, 1);
        for (const WebFormCell& cell : cells)
            writeRow(out, cell, row);
    }
}

// One pixel row of a tile filled with a stamp colour, as 16 RGB triples.
std::array<unsigned char, TrueColorTile::kRgbRowBytes> webFormStampRow(uint32_t color)
{
    std::array<unsigned char, TrueColorTile::kRgbRowBytes> row{};
    for (int x = 0; x < kTileSide; ++x) {
        row[3 * x] = static_cast<unsigned char>(color >> 16);
        row[3 * x + 1] = static_cast<unsigned char>(color >> 8);
        row[3 * x + 2] = static_cast<unsigned char>(color);
    }
    return row;
}

SmartPtr<hx::PngChunk> webFormPalette(const ColorTable& colors)
{
    SmartPtr<hx::PLTE> palette(new hx::PLTE);
    palette->count = static_cast<uint32_t>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        palette->entries[i] = {static_cast<uint8_t>(colors[i] >> 16), static_cast<uint8_t>(colors[i] >> 8),
                               static_cast<uint8_t>(colors[i])};
    return SmartPtr<hx::PngChunk>(palette.get());
}

// The image's tile rows as bands of 16 pixel rows, decoded one band at a time.
class WebFormBandReader {
public:
    explicit WebFormBandReader(const hx::PngBitmap& png)
        : mHeader(png.find<hx::IHDR>()), mPalette(png.find<hx::PLTE>()), mImage(png.find<hx::IDAT>()),
          mPixels(size_t(kTileSide) * (mHeader ? mHeader->width : 0)), mAt(mImage->imageData().begin())
    {
    }

    // Decodes the next band; on failure the band's pixels are not to be used.
    hx::ErrorID next()
    {
        for (int row = 0; row < kTileSide; ++row)
            if (const hx::ErrorID error = mImage->readScanline(pixelRow(row), mAt, mHeader.get(), mPalette.get()))
                return error;
        return hx::NoError;
    }
    const uint32_t* pixels(int32_t column) const { return mPixels.data() + size_t(kTileSide) * column; }
    int stride() const { return static_cast<int>(mHeader->width); }

private:
    uint32_t* pixelRow(int row) { return mPixels.data() + size_t(row) * mHeader->width; }

    SmartPtr<hx::IHDR> mHeader;
    SmartPtr<hx::PLTE> mPalette;
    SmartPtr<hx::IDAT> mImage;
    std::vector<uint32_t> mPixels;
    hx::mem::MemoryAtomList::iterator mAt;
};

// A read PNG that the reader may take for the rectangle: header and image data present (and
// the palette of a palette image), the rectangle's size and a kind of image the scan-line
// decoder handles.
bool webFormPngFits(const hx::PngBitmap& png, const hx::Rect& rect)
{
    const SmartPtr<hx::IHDR> header = png.find<hx::IHDR>();
    if (!header || !png.find<hx::IDAT>() || hx::IDAT::checkDecodable(*header) != hx::NoError)
        return false;
    if (header->colorType == hx::PNG_COLORTYPE_PALETTE && !png.find<hx::PLTE>())
        return false;
    return header->width == webFormPixels(rect, rect.width()) && header->height == webFormPixels(rect, rect.height());
}

} // namespace

bool LayeredBitmapEx::insideGrid(const hx::Rect& rect) const
{
    return rect.isEmpty() || (rect.left >= 0 && rect.top >= 0 && rect.right <= mSize.x && rect.bottom <= mSize.y);
}

hx::ErrorID LayeredBitmapEx::checkReadRect(const hx::Rect& rect)
{
    if (rect.isEmpty())
        return hx::NoError;
    if (rect.left < 0 || rect.top < 0)
        return hx::hx_WrongParameter;
    return fitsTileCap(hx::Point(rect.right, rect.bottom)) ? hx::NoError : hx::hx_OutOfRessource;
}

int LayeredBitmapEx::serialize_web_format(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body, LAYER layer,
                                          const hx::Rect& rect, const hx::BitArray* mask) const
{
    if (layer > LAYER_DCT || !hasLayer(layer))
        return 0;
    switch (layer) {
    case LAYER_PALETTE:
        return serializePaletteLayerAsPng(head, body, rect, mask, nullptr, nullptr);
    case LAYER_TRUECOLOR:
        return serializeTrueColorLayerAsPng(head, body, rect, mask, nullptr, nullptr);
    default:
        return serializeDctLayer(true, body, rect, mask);
    }
}

int LayeredBitmapEx::serializePaletteLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                                const hx::Rect& rect, const hx::BitArray* mask,
                                                const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
    if (!insideGrid(rect))
        return -1;
    // Only the entries the image uses are filled; the two stamps let a viewer tell missing
    // and left-out positions apart.
    ColorTable colors(kPaletteSize, 0);
    colors[kTransparentIndex] = TRANSPARENT_STAMP;
    colors[kWebFormEmptyIndex] = EMPTY_STAMP;
    const std::array<unsigned char, kTileSide> missing = [] {
        std::array<unsigned char, kTileSide> row;
        row.fill(static_cast<unsigned char>(kTransparentIndex));
        return row;
    }();
    std::array<unsigned char, kTileSide> leftOut;
    leftOut.fill(kWebFormEmptyIndex);

    SmartPtr<hx::IDAT> image(new hx::IDAT);
    int tiles = 0;
    for (int32_t y = rect.top; y < webFormRowsEnd(rect); ++y) {
        const std::vector<WebFormCell> cells = webFormTileRow(*this, LAYER_PALETTE, rect, y, mask, coarse, sent);
        for (const WebFormCell& cell : cells)
            if (cell.tile)
                static_cast<const PaletteBasedTile*>(cell.tile)->ExportColorTable(colors);
        tiles += webFormTileCount(cells);
        writeWebFormScanlines(image->imageData(), cells,
                              [&](hx::mem::MemoryAtomList& out, const WebFormCell& cell, int row) {
                                  if (cell.tile)
                                      static_cast<const PaletteBasedTile*>(cell.tile)->SerializeRow(out, row);
                                  else
                                      out.push_back(cell.passes ? missing.data() : leftOut.data(), kTileSide);
                              });
    }
    writeWebFormHead(head, rect, hx::PNG_COLORTYPE_PALETTE);
    writeWebFormBody(body, webFormPalette(colors), image);
    return tiles * kTileSide;
}

int LayeredBitmapEx::serializeTrueColorLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                                  const hx::Rect& rect, const hx::BitArray* mask,
                                                  const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
    if (!insideGrid(rect))
        return -1;
    const auto missing = webFormStampRow(TRANSPARENT_STAMP);
    const auto leftOut = webFormStampRow(EMPTY_STAMP);
    SmartPtr<hx::IDAT> image(new hx::IDAT);
    int tiles = 0;
    for (int32_t y = rect.top; y < webFormRowsEnd(rect); ++y) {
        const std::vector<WebFormCell> cells = webFormTileRow(*this, LAYER_TRUECOLOR, rect, y, mask, coarse, sent);
        tiles += webFormTileCount(cells);
        writeWebFormScanlines(image->imageData(), cells,
                              [&](hx::mem::MemoryAtomList& out, const WebFormCell& cell, int row) {
                                  if (cell.tile)
                                      static_cast<const TrueColorTile*>(cell.tile)->SerializeRgbRow(out, row);
                                  else
                                      out.push_back(cell.passes ? missing.data() : leftOut.data(),
                                                    TrueColorTile::kRgbRowBytes);
                              });
    }
    writeWebFormHead(head, rect, hx::PNG_COLORTYPE_RGB);
    writeWebFormBody(body, SmartPtr<hx::PngChunk>(), image);
    return tiles * kTileSide;
}

int LayeredBitmapEx::serializeDctLayer(bool withTables, hx::mem::MemoryAtomList& body, const hx::Rect& rect,
                                       const hx::BitArray* mask) const
{
    if (!insideGrid(rect))
        return -1;
    if (rect.isEmpty())
        return 0;
    hx::threading::LockableGuard coding(&gSharedCoder);
    int tiles = 0;
    const TileGridSize size{static_cast<int>(rect.width()), static_cast<int>(rect.height())};
    const hx::ErrorID error = gSharedCoder.writeCoefficients(
        body, size, withTables, [&](jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info) {
            tiles = 0;
            for (quv8::RectCursor at(rect); !at.atEnd(); at.advance()) {
                const hx::Point& position = at.position();
                auto* tile = isTileAllowed(position, mask, nullptr, nullptr)
                                 ? static_cast<const DctTile*>(GetTile(position, LAYER_DCT))
                                 : nullptr;
                tiles += tile != nullptr;
                // the zero tile's blocks decode to flat mid-grey
                (tile ? *tile : mZeroTile)
                    .CopyOutCoeff(arrays, info, position.x - rect.left, position.y - rect.top);
            }
        });
    if (error) {
        hx::FullLog(hx::LogWarning) << "JPEG of " << size.columns << " x " << size.rows << " tiles not written: " << error;
        return -1;
    }
    return tiles;
}

hx::ErrorID LayeredBitmapEx::deserializeTrueColorLayerFromPng(const hx::Rect& rect, hx::mem::MemoryAtomList& list,
                                                              hx::BitArray& /*changed*/)
{
    if (const hx::ErrorID error = checkReadRect(rect))
        return error;
    // A copy is parsed, so that a refused image leaves the list as it was.
    hx::mem::MemoryAtomList unread(list);
    hx::PngBitmap png;
    if (png.deserialize(unread) != hx::NoError || !webFormPngFits(png, rect))
        return hx::hx_WrongFormat;
    WebFormBandReader bands(png);
    for (int32_t y = rect.top; y < webFormRowsEnd(rect); ++y) {
        if (const hx::ErrorID error = bands.next()) {
            hx::FullLog(hx::LogError) << "problem in decoding png image!" << std::endl;
            return error;
        }
        // The grid grows only once there are pixels to put into it.
        if (const hx::ErrorID error = PreserveWorkSize(rect, LAYER_TRUECOLOR))
            return error;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const hx::Point position(x, y);
            auto* tile = static_cast<TrueColorTile*>(GetTile(position, LAYER_TRUECOLOR));
            if (!tile) {
                tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
                SetTile(position, LAYER_TRUECOLOR, tile);
            }
            tile->CopyIn(bands.pixels(x - rect.left), bands.stride(), TileMask::g_allSet);
        }
    }
    list.pop_front(list.length() - unread.length());
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::deserializeDctLayer(const hx::Rect& rect, bool delta, hx::mem::MemoryAtomList& list)
{
    if (const hx::ErrorID error = checkReadRect(rect))
        return error;
    if (rect.isEmpty())
        return hx::NoError;
    hx::threading::LockableGuard coding(&gSharedCoder);
    hx::ErrorID grown = hx::NoError;
    const TileGridSize size{static_cast<int>(rect.width()), static_cast<int>(rect.height())};
    // The coder hands over the coefficients only of an image it accepted whole, so the grid
    // grows only then.
    const hx::ErrorID error = gSharedCoder.readCoefficients(
        list, size, [&](jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info) {
            grown = PreserveWorkSize(rect, LAYER_DCT);
            for (quv8::RectCursor at(rect); !grown && !at.atEnd(); at.advance()) {
                const hx::Point& position = at.position();
                auto* tile = static_cast<DctTile*>(GetTile(position, LAYER_DCT));
                if (!tile) {
                    tile = static_cast<DctTile*>(MicroTile::Create(DCT));
                    SetTile(position, LAYER_DCT, tile);
                }
                const int m = position.x - rect.left;
                const int r = position.y - rect.top;
                if (delta)
                    tile->CopyInDeltaCoeff(arrays, info, m, r);
                else
                    tile->CopyInCoeff(arrays, info, m, r);
            }
        });
    return error ? error : grown;
}

hx::ErrorID LayeredBitmapEx::deserialize_web_format(LAYER layer, const hx::Region& region, bool delta,
                                                    hx::mem::MemoryAtomList& runs, hx::mem::MemoryAtomList& data,
                                                    hx::BitArray& changed)
{
    if (layer != LAYER_DCT)
        return hx::NoError;
    return deserialize_quv8_format(layer, region, delta, runs, data, changed);
}

} // namespace service::bmp_processing
