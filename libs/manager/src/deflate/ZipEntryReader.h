#pragma once
// hx::deflate::ZipEntryReader: reads the current entry of an open archive in pieces and hands
// them to a sink. The entry is opened undecoded and inflated here, so that its output is
// capped, its real size compared with the size its header declares and its CRC checked
// before anything beyond the declared size reaches the sink; the entry is closed on every
// path. Used by the extraction operations, on the thread that uses the archive handle.

#include "mem/Crc.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <functional>
#include <vector>

struct z_stream_s;

namespace hx::deflate {

class ZipEntryReader {
public:
    // The most bytes one entry may produce.
    static constexpr uint32_t kMaxEntrySize = 256u << 20;
    // Receives each piece of output in order; a non-zero answer stops the reading and is
    // answered by read().
    using Sink = std::function<int(const unsigned char* data, uint32_t n)>;

    // 0 when the whole entry reached the sink. Otherwise: minizip's code of a failing open,
    // read or close; dl_CompressionError when the declared size is beyond the cap, the real
    // size differs from it or the deflate data ends early; zlib's code of damaged deflate
    // data; UNZ_CRCERROR; hx_NotSupportedFormat for encrypted entries and methods other than
    // stored and deflated.
    static int read(void* archive, const unz_file_info& info, const Sink& sink);

private:
    ZipEntryReader(const unz_file_info& info, const Sink& sink);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Reads the undecoded bytes until the entry ends; the entry is open.
    int pump(void* archive);
    int inflatePiece(unsigned char* data, uint32_t n);
    int deliver(const unsigned char* data, uint32_t n);
    int finish() const;

    const unz_file_info& mInfo;
    const Sink& mSink;
    const bool mDeflated;
    z_stream_s* mStream = nullptr;
    bool mStreamEnded = false;
    uint64_t mTotal = 0;
    Crc32 mCrc;
    std::vector<unsigned char> mInput;
    std::vector<unsigned char> mOutput;
};

} // namespace hx::deflate
