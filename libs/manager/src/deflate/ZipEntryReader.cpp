/*
 * Decodes one archive entry piece by piece and checks it on the way. read() rejects unsuitable
 * headers, opens the entry raw and lets pump() fetch the stored bytes; these go straight to
 * deliver(), or through inflatePiece() first when deflated. deliver() keeps the running size and
 * CRC that finish() compares with the header at the end. The sink therefore sees data before the
 * CRC is confirmed, and its caller must drop that data when read() fails.
 */
#include "deflate/ZipEntryReader.h"

#include "ErrorID.h"

#include <zlib.h>

namespace hx::deflate {

namespace {

constexpr uint32_t kReadPieceSize = 64u << 10;
constexpr uLong kEncryptedFlag = 1;

// Closes the entry however the reading ends.
class OpenEntry {
public:
    explicit OpenEntry(void* archive) : mArchive(archive) {}
    ~OpenEntry()
    {
        if (mArchive)
            unzCloseCurrentFile(mArchive);
    }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;

    int close()
    {
        // Cleared first, so that the destructor does not close the entry a second time.
        void* archive = mArchive;
        mArchive = nullptr;
        return unzCloseCurrentFile(archive);
    }

private:
    void* mArchive;
};

} // namespace

int ZipEntryReader::read(void* archive, const unz_file_info& info, const Sink& sink)
{
    if (info.flag & kEncryptedFlag)
        return hx_NotSupportedFormat;
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return hx_NotSupportedFormat;
    if (info.uncompressed_size > kMaxEntrySize)
        return dl_CompressionError;
    // Built before the entry is opened, so a failed zlib setup leaves nothing to close.
    ZipEntryReader reader(info, sink);
    if (reader.mDeflated && !reader.mStream)
        return Z_MEM_ERROR;

    int method = 0;
    int level = 0;
    // The last argument asks for raw data: minizip hands out the bytes as stored, and decoding and
    // the CRC check fall to this class.
    const int opened = unzOpenCurrentFile2(archive, &method, &level, 1);
    if (opened != UNZ_OK)
        return opened;
    OpenEntry entry(archive);
    const int result = reader.pump(archive);
    if (result != 0)
        return result;
    return entry.close();
}

ZipEntryReader::ZipEntryReader(const unz_file_info& info, const Sink& sink)
    : mInfo(info), mSink(sink), mDeflated(info.compression_method == Z_DEFLATED), mInput(kReadPieceSize)
{
    if (!mDeflated)
        return;
    mOutput.resize(kReadPieceSize);
    auto* stream = new z_stream{};
    // Entries hold raw deflate data without zlib wrapper.
    if (inflateInit2(stream, -MAX_WBITS) == Z_OK)
        mStream = stream;
    else
        delete stream;
}

ZipEntryReader::~ZipEntryReader()
{
    if (mStream) {
        inflateEnd(mStream);
        delete mStream;
    }
}

int ZipEntryReader::pump(void* archive)
{
    // Once the deflate stream has ended, bytes that may follow it in the entry are not read.
    while (!mStreamEnded) {
        const int n = unzReadCurrentFile(archive, mInput.data(), kReadPieceSize);
        if (n < 0)
            return n;
        if (n == 0)
            break;
        const uint32_t count = static_cast<uint32_t>(n);
        const int result = mDeflated ? inflatePiece(mInput.data(), count) : deliver(mInput.data(), count);
        if (result != 0)
            return result;
    }
    return finish();
}

int ZipEntryReader::inflatePiece(unsigned char* data, uint32_t n)
{
    mStream->next_in = data;
    mStream->avail_in = n;
    // inflate stops when the input is used up or the output is full; a full output may leave
    // bytes inside zlib even without input, so it is emptied until it is no longer filled.
    do {
        mStream->next_out = mOutput.data();
        mStream->avail_out = kReadPieceSize;
        int code = inflate(mStream, Z_NO_FLUSH);
        // Z_NEED_DICT is positive and would slip through the test for negative codes below.
        if (code == Z_NEED_DICT)
            code = Z_DATA_ERROR;
        // Z_BUF_ERROR only says that no progress was possible, as when the last round filled the
        // output exactly and nothing was left over.
        if (code < 0 && code != Z_BUF_ERROR)
            return code;
        // If one piece inflates to 102400 bytes, the first round delivers 65536 and fills the
        // output; the second delivers 36864, leaves room and ends the loop.
        const uint32_t produced = kReadPieceSize - mStream->avail_out;
        if (produced > 0) {
            const int result = deliver(mOutput.data(), produced);
            if (result != 0)
                return result;
        }
        if (code == Z_STREAM_END) {
            mStreamEnded = true;
            break;
        }
    } while (mStream->avail_out == 0);
    return 0;
}

int ZipEntryReader::deliver(const unsigned char* data, uint32_t n)
{
    mTotal += n;
    // Tested before the sink is called: with 100 bytes declared and 60 delivered, a piece of 50
    // makes 110 and is refused whole.
    if (mTotal > mInfo.uncompressed_size)
        return dl_CompressionError;
    mCrc.crc32_update(data, n);
    return mSink(data, n);
}

int ZipEntryReader::finish() const
{
    // Input that runs out before the end mark is a truncated stream, even if the size happens to
    // match.
    if (mDeflated && !mStreamEnded)
        return dl_CompressionError;
    if (mTotal != mInfo.uncompressed_size)
        return dl_CompressionError;
    if (mCrc.value() != mInfo.crc)
        return UNZ_CRCERROR;
    return 0;
}

} // namespace hx::deflate
