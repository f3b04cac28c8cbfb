#pragma once
// The one JPEG coder of the process. It turns runs of DCT tiles into JPEG datastreams and
// back: every image has three components (Y, Cb, Cr) sampled 2 × 2, 1 × 1, 1 × 1, so one MCU
// covers one 16 × 16 tile, and is quantised with the tables of quality 40. Both ends derive
// those tables themselves, so datastreams normally carry none.
//
// Callers hold the coder's lock for a whole batch of work (every call takes it again, which
// the recursive lock allows). A fatal error of the JPEG library returns to the call that
// started the coding, the library object is made anew with the tables of Init, the image is
// abandoned (nothing of it stays in a target list, nothing is handed to a reader) and the
// call answers dl_JPEG_Error.

#include "bitmap_compression/LayeredBitmapEx.h"

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "threading/Locks.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace service::bmp_processing {

class JpegDecoderEx;

// The size of a coefficient image in tiles (MCUs).
struct TileGridSize {
    int columns = 1;
    int rows = 1;
};

class LayeredBitmapEx::JpegCoder : public hx::threading::Lockable {
public:
    static constexpr int kTileSide = 16;
    static constexpr int kMaxTilesPerImage = 512;
    // Larger images are refused: a side of 1024 tiles is the largest picture of the system.
    static constexpr int kMaxTilesPerSide = 1024;
    static constexpr size_t kScanlineStride = kMaxTilesPerImage * kTileSide * 3;
    static constexpr size_t kScanlineBufferSize = kTileSide * kScanlineStride;

    // Puts the tiles' blocks into the image's block arrays (one per component).
    using CoefficientWriter = std::function<void(jvirt_barray_ptr const* arrays, const jpeg_compress_struct& info)>;
    // Takes the tiles' blocks from the image's block arrays.
    using CoefficientReader = std::function<void(jvirt_barray_ptr const* arrays, const jpeg_decompress_struct& info)>;

    JpegCoder() = default;
    ~JpegCoder() override;
    JpegCoder(const JpegCoder&) = delete;
    JpegCoder& operator=(const JpegCoder&) = delete;

    // Makes the coder usable; later calls return at once.
    void Init();
    // The tables-only datastream written at Init.
    const hx::mem::MemoryAtomList& tables();

    // Appends one image of the size given; `put` fills every tile's MCU. Without tables the
    // datastream is abbreviated.
    hx::ErrorID writeCoefficients(hx::mem::MemoryAtomList& target, TileGridSize size, bool withTables,
                                  const CoefficientWriter& put);
    // Reads one image from the front of the list and removes its bytes; a refused image
    // leaves the list as it was. Anything but a
    // baseline image of exactly the size given, in the coder's sampling and tables, is refused
    // before `take` sees it: hx_WrongFormat for an image of another form, dl_JPEG_Error for a
    // datastream that is cut short, damaged or brings tables of its own. One whose bytes are
    // too few for the tiles it announces is refused before their memory is taken.
    hx::ErrorID readCoefficients(hx::mem::MemoryAtomList& source, TileGridSize size, const CoefficientReader& take);

    // Row y (0-15) of the scanline buffer: RGB pixels of up to 512 tiles side by side.
    unsigned char* scanline(int y);
    // Compresses the first tiles × 16 pixels of the buffer's 16 rows as one abbreviated image.
    hx::ErrorID writeScanlines(hx::mem::MemoryAtomList& target, int tiles);
    // Decodes a one-row image of that many tiles from the front of the list into the buffer's
    // rows, refusing what readCoefficients refuses.
    hx::ErrorID readScanlines(hx::mem::MemoryAtomList& source, int tiles);

private:
    void createCompressor();
    void createDecompressor();
    void renewCompressor();
    void renewDecompressor();
    void requestBlockArrays(TileGridSize size, jvirt_barray_ptr* arrays);
    // Reads the header; the image must be of the size given and of the coder's form.
    hx::ErrorID readHeader(TileGridSize size, const JpegDecoderEx& source);
    bool holdsInitTables() const;
    // A read that suspended or warned has not decoded the whole image.
    bool decodedCleanly(hx::ErrorID sourceError) const;
    // Runs a compression that ends in jpeg_finish_compress; a failed one leaves the target as
    // it was.
    template <class Coding> hx::ErrorID writeGuarded(hx::mem::MemoryAtomList& target, const Coding& coding);
    template <class Coding> hx::ErrorID readGuarded(hx::mem::MemoryAtomList& source, const Coding& coding);

    std::unique_ptr<unsigned char[]> mScanlines;
    jpeg_compress_struct mCompress{};
    jpeg_decompress_struct mDecompress{};
    jpeg_error_mgr mCompressErrors{};
    jpeg_error_mgr mDecompressErrors{};
    hx::mem::MemoryAtomList mTables;
    std::vector<uint16_t> mInitTables; // the decompressor's tables after Init, flattened
    bool mInitialised = false;
};

} // namespace service::bmp_processing
