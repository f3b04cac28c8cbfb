#pragma once
// The JPEG library's destination and source managers over block lists. Each adapter is the
// client data of the library object it serves while one datastream is coded.

#include "ErrorID.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace hx::mem {
class MemoryAtom;
class MemoryAtomList;
} // namespace hx::mem

namespace service::bmp_processing {

// Gathers the library's output in 16384-byte pieces and appends them to the target list.
class JpegEncoderEx {
public:
    static constexpr size_t kBufferSize = 16384;

    explicit JpegEncoderEx(hx::mem::MemoryAtomList& target);
    JpegEncoderEx(const JpegEncoderEx&) = delete;
    JpegEncoderEx& operator=(const JpegEncoderEx&) = delete;

    // Makes this adapter the destination of the compression object.
    void attach(jpeg_compress_struct& info);

private:
    static JpegEncoderEx& of(j_compress_ptr info);
    static void JpegInitDestination(j_compress_ptr info);
    static boolean JpegEmptyOutputBuffer(j_compress_ptr info);
    static void JpegTermDestination(j_compress_ptr info);

    jpeg_destination_mgr mManager{};
    hx::mem::MemoryAtomList& mTarget;
    JOCTET mBuffer[kBufferSize];
};

// Hands the library the source list's blocks in place, one at a time. When the list runs out
// it records dl_JPEG_Error and suspends the library instead of inventing bytes, so an image cut
// short is never completed with made-up data. At the end of a datastream it removes exactly
// the bytes the library consumed, so the next datastream of the list starts at its front.
class JpegDecoderEx {
public:
    explicit JpegDecoderEx(hx::mem::MemoryAtomList& source);
    JpegDecoderEx(const JpegDecoderEx&) = delete;
    JpegDecoderEx& operator=(const JpegDecoderEx&) = delete;

    // Makes this adapter the source of the decompression object.
    void attach(jpeg_decompress_struct& info);
    hx::ErrorID error() const { return mError; }
    // Bytes of the list that the library has not read yet.
    uint64_t bytesLeft() const { return uint64_t(mNotHandedOver) + mManager.bytes_in_buffer; }

private:
    static JpegDecoderEx& of(j_decompress_ptr info);
    static void JpegInitSource(j_decompress_ptr info);
    static boolean JpegFillInputBuffer(j_decompress_ptr info);
    static void JpegSkipInputData(j_decompress_ptr info, long count);
    static void JpegTermSource(j_decompress_ptr info);

    // Hands the next non-empty block over; false when none is left.
    bool handOverNextBlock();

    jpeg_source_mgr mManager{};
    hx::ErrorID mError = hx::NoError;
    hx::mem::MemoryAtomList& mSource;
    hx::mem::MemoryAtom* mNextBlock = nullptr; // the first block not handed over yet
    uint32_t mNotHandedOver = 0;               // list bytes from mNextBlock on
};

} // namespace service::bmp_processing
