#include "bitmap_compression/JpegCoder.h"

#include "bitmap_compression/JpegAdapters.h"
#include "log/FullLog.h"

namespace service::bmp_processing {

LayeredBitmapEx::JpegCoder LayeredBitmapEx::gSharedCoder;

namespace {

constexpr int kQuality = 40;
// Y, Cb, Cr: luminance at full resolution, both colour differences at half in each direction.
constexpr int kSampling[3] = {2, 1, 1};

// Thrown by the error manager: the library requires its error exit not to return, so the
// exception carries the coding back to the coder's call, past the library's frames.
struct LibraryFailure {};

void logLibraryMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    hx::FullLog(hx::LogError) << text << std::endl;
}

void leaveCoding(j_common_ptr info)
{
    (*info->err->output_message)(info);
    throw LibraryFailure();
}

jpeg_error_mgr* errorManager(jpeg_error_mgr& manager)
{
    jpeg_std_error(&manager);
    manager.output_message = &logLibraryMessage;
    manager.error_exit = &leaveCoding;
    return &manager;
}

bool fits(TileGridSize size)
{
    using Coder = LayeredBitmapEx::JpegCoder;
    return size.columns >= 1 && size.rows >= 1 && size.columns <= Coder::kMaxTilesPerSide &&
           size.rows <= Coder::kMaxTilesPerSide;
}

bool isTileImage(const jpeg_decompress_struct& info, TileGridSize size)
{
    const auto side = LayeredBitmapEx::JpegCoder::kTileSide;
    if (info.image_width != JDIMENSION(size.columns * side) || info.image_height != JDIMENSION(size.rows * side))
        return false;
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr || info.progressive_mode ||
        info.arith_code || info.data_precision != 8)
        return false;
    for (int ci = 0; ci < 3; ++ci)
        if (info.comp_info[ci].h_samp_factor != kSampling[ci] || info.comp_info[ci].v_samp_factor != kSampling[ci])
            return false;
    return true;
}

// The shortest a block can be coded with the coder's tables: 2 bits for a DC value that
// does not change and 2 for the end of the block (the chrominance tables' codes; the end of a
// block takes 4 bits with the luminance tables).
constexpr uint64_t kMinBitsPerBlock = 4;

// Whether the bytes behind the header can hold every block of the image. An image may
// announce up to 1024 x 1024 tiles, and the library takes the coefficient memory of all of
// them (768 MB at that size) before it reads any of their data. Every component is coded in
// some scan, so the blocks of all of them count, also when the first scan holds only one.
bool dataCanHoldImage(const jpeg_decompress_struct& info, uint64_t bytesLeft)
{
    uint64_t blocks = 0;
    for (int ci = 0; ci < info.num_components; ++ci)
        blocks += uint64_t(info.comp_info[ci].width_in_blocks) * info.comp_info[ci].height_in_blocks;
    return bytesLeft * 8 >= blocks * kMinBitsPerBlock;
}

void appendTable(std::vector<uint16_t>& out, const JHUFF_TBL* table)
{
    out.push_back(table != nullptr);
    if (table) {
        out.insert(out.end(), table->bits, table->bits + sizeof(table->bits));
        out.insert(out.end(), table->huffval, table->huffval + sizeof(table->huffval));
    }
}

// Every quantisation and Huffman table the decompressor holds, in one comparable row.
std::vector<uint16_t> tablesOf(const jpeg_decompress_struct& info)
{
    std::vector<uint16_t> out;
    for (const JQUANT_TBL* table : info.quant_tbl_ptrs) {
        out.push_back(table != nullptr);
        if (table)
            out.insert(out.end(), table->quantval, table->quantval + DCTSIZE2);
    }
    for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
        appendTable(out, info.dc_huff_tbl_ptrs[i]);
        appendTable(out, info.ac_huff_tbl_ptrs[i]);
    }
    return out;
}

} // namespace

LayeredBitmapEx::JpegCoder::~JpegCoder()
{
    if (!mInitialised)
        return;
    jpeg_destroy_compress(&mCompress);
    jpeg_destroy_decompress(&mDecompress);
}

void LayeredBitmapEx::JpegCoder::Init()
{
    hx::threading::LockableGuard guard(this);
    if (mInitialised)
        return;
    createCompressor();
    JpegEncoderEx destination(mTables);
    destination.attach(mCompress);
    jpeg_write_tables(&mCompress);
    createDecompressor();
    mInitTables = tablesOf(mDecompress);
    mScanlines.reset(new unsigned char[kScanlineBufferSize]);
    mInitialised = true;
}

const hx::mem::MemoryAtomList& LayeredBitmapEx::JpegCoder::tables()
{
    Init();
    return mTables;
}

void LayeredBitmapEx::JpegCoder::createCompressor()
{
    mCompress.err = errorManager(mCompressErrors);
    jpeg_create_compress(&mCompress);
    mCompress.in_color_space = JCS_RGB;
    mCompress.input_components = 3;
    jpeg_set_defaults(&mCompress);
    jpeg_set_quality(&mCompress, kQuality, TRUE);
    mCompress.dct_method = JDCT_FLOAT;
}

// Loads the tables of Init, which abbreviated datastreams rely on.
void LayeredBitmapEx::JpegCoder::createDecompressor()
{
    mDecompress.err = errorManager(mDecompressErrors);
    jpeg_create_decompress(&mDecompress);
    hx::mem::MemoryAtomList tables(mTables);
    JpegDecoderEx source(tables);
    source.attach(mDecompress);
    jpeg_read_header(&mDecompress, FALSE);
}

void LayeredBitmapEx::JpegCoder::renewCompressor()
{
    jpeg_destroy_compress(&mCompress);
    createCompressor();
}

void LayeredBitmapEx::JpegCoder::renewDecompressor()
{
    jpeg_destroy_decompress(&mDecompress);
    createDecompressor();
}

unsigned char* LayeredBitmapEx::JpegCoder::scanline(int y)
{
    Init();
    return mScanlines.get() + size_t(y) * kScanlineStride;
}

void LayeredBitmapEx::JpegCoder::requestBlockArrays(TileGridSize size, jvirt_barray_ptr* arrays)
{
    auto common = reinterpret_cast<j_common_ptr>(&mCompress);
    for (int ci = 0; ci < 3; ++ci) {
        const jpeg_component_info& component = mCompress.comp_info[ci];
        // Zeroed, so that an MCU a writer leaves out carries no stale memory to the peer.
        arrays[ci] = (*mCompress.mem->request_virt_barray)(
            common, JPOOL_IMAGE, TRUE, JDIMENSION(size.columns * component.h_samp_factor),
            JDIMENSION(size.rows * component.v_samp_factor), JDIMENSION(component.v_samp_factor));
    }
}

template <class Coding>
hx::ErrorID LayeredBitmapEx::JpegCoder::writeGuarded(hx::mem::MemoryAtomList& target, const Coding& coding)
{
    hx::threading::LockableGuard guard(this);
    Init();
    const uint32_t before = target.length();
    JpegEncoderEx destination(target);
    destination.attach(mCompress);
    try {
        coding();
        jpeg_finish_compress(&mCompress);
        return hx::NoError;
    } catch (const LibraryFailure&) {
    }
    target.pop_back(target.length() - before);
    renewCompressor();
    return hx::dl_JPEG_Error;
}

hx::ErrorID LayeredBitmapEx::JpegCoder::writeCoefficients(hx::mem::MemoryAtomList& target, TileGridSize size,
                                                          bool withTables, const CoefficientWriter& put)
{
    if (!fits(size))
        return hx::melko_InvalidParameter;
    // The library reads the arrays through this very array until the compression is finished.
    jvirt_barray_ptr arrays[3];
    return writeGuarded(target, [&] {
        mCompress.image_width = JDIMENSION(size.columns * kTileSide);
        mCompress.image_height = JDIMENSION(size.rows * kTileSide);
        requestBlockArrays(size, arrays);
        jpeg_write_coefficients(&mCompress, arrays);
        if (!withTables)
            jpeg_suppress_tables(&mCompress, TRUE);
        put(arrays, mCompress);
    });
}

hx::ErrorID LayeredBitmapEx::JpegCoder::writeScanlines(hx::mem::MemoryAtomList& target, int tiles)
{
    if (tiles < 1 || tiles > kMaxTilesPerImage)
        return hx::melko_InvalidParameter;
    return writeGuarded(target, [&] {
        mCompress.image_width = JDIMENSION(tiles * kTileSide);
        mCompress.image_height = kTileSide;
        // Writing coefficients sets the input to one component, which pixels do not have.
        mCompress.input_components = 3;
        jpeg_suppress_tables(&mCompress, TRUE);
        jpeg_start_compress(&mCompress, FALSE);
        while (mCompress.next_scanline < mCompress.image_height) {
            JSAMPROW row = scanline(int(mCompress.next_scanline));
            jpeg_write_scanlines(&mCompress, &row, 1);
        }
    });
}

template <class Coding>
hx::ErrorID LayeredBitmapEx::JpegCoder::readGuarded(hx::mem::MemoryAtomList& source, const Coding& coding)
{
    hx::threading::LockableGuard guard(this);
    Init();
    // The library reads a shared copy, so that a read that fails late (at the end marker)
    // still leaves the source as it was.
    hx::mem::MemoryAtomList unread(source);
    JpegDecoderEx adapter(unread);
    adapter.attach(mDecompress);
    hx::ErrorID result = hx::dl_JPEG_Error;
    try {
        result = coding(adapter);
    } catch (const LibraryFailure&) {
        result = hx::dl_JPEG_Error;
    }
    // A read that stopped half-way leaves the decompressor in the middle of an image, maybe
    // with a peer's tables: the next image starts from the state of Init.
    if (result != hx::NoError)
        renewDecompressor();
    else
        source.pop_front(source.length() - unread.length());
    return result;
}

bool LayeredBitmapEx::JpegCoder::decodedCleanly(hx::ErrorID sourceError) const
{
    // The library repairs damaged data with zeros and only warns; such coefficients were
    // never sent and must not reach a tile.
    return sourceError == hx::NoError && mDecompressErrors.num_warnings == 0;
}

bool LayeredBitmapEx::JpegCoder::holdsInitTables() const
{
    return tablesOf(mDecompress) == mInitTables;
}

hx::ErrorID LayeredBitmapEx::JpegCoder::readHeader(TileGridSize size, const JpegDecoderEx& source)
{
    if (jpeg_read_header(&mDecompress, TRUE) != JPEG_HEADER_OK || !decodedCleanly(source.error()))
        return hx::dl_JPEG_Error;
    if (!isTileImage(mDecompress, size))
        return hx::hx_WrongFormat;
    // Tables of its own would make shorter codes possible; such an image is refused anyway.
    if (!holdsInitTables() || !dataCanHoldImage(mDecompress, source.bytesLeft()))
        return hx::dl_JPEG_Error;
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::JpegCoder::readCoefficients(hx::mem::MemoryAtomList& source, TileGridSize size,
                                                         const CoefficientReader& take)
{
    if (!fits(size))
        return hx::melko_InvalidParameter;
    return readGuarded(source, [&](const JpegDecoderEx& adapter) {
        if (const hx::ErrorID header = readHeader(size, adapter))
            return header;
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&mDecompress);
        if (!arrays || !decodedCleanly(adapter.error()) || !holdsInitTables())
            return hx::dl_JPEG_Error;
        take(arrays, mDecompress);
        jpeg_finish_decompress(&mDecompress);
        return hx::NoError;
    });
}

hx::ErrorID LayeredBitmapEx::JpegCoder::readScanlines(hx::mem::MemoryAtomList& source, int tiles)
{
    if (tiles < 1 || tiles > kMaxTilesPerImage)
        return hx::melko_InvalidParameter;
    return readGuarded(source, [&](const JpegDecoderEx& adapter) {
        if (const hx::ErrorID header = readHeader({tiles, 1}, adapter))
            return header;
        mDecompress.out_color_space = JCS_RGB;
        // Tiles lie side by side in the image only to share its set-up: the tile beside one
        // may come from another row or far away. Smooth upsampling would blend a quarter of
        // that tile's colour into the edge columns, so each tile's colour comes from its own
        // samples only.
        mDecompress.do_fancy_upsampling = FALSE;
        if (!jpeg_start_decompress(&mDecompress) || !holdsInitTables())
            return hx::dl_JPEG_Error;
        while (mDecompress.output_scanline < mDecompress.output_height) {
            JSAMPROW row = scanline(int(mDecompress.output_scanline));
            if (jpeg_read_scanlines(&mDecompress, &row, 1) != 1 || !decodedCleanly(adapter.error()))
                return hx::dl_JPEG_Error;
        }
        if (!jpeg_finish_decompress(&mDecompress) || !decodedCleanly(adapter.error()))
            return hx::dl_JPEG_Error;
        return hx::NoError;
    });
}

} // namespace service::bmp_processing
