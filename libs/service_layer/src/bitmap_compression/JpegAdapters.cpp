/*
 * Connects the JPEG library's buffer callbacks to block lists, for writing and for reading. The
 * callbacks are plain functions that get only the library's struct, so attach stores the adapter
 * in client_data and `of` finds it again. Output gathers in a fixed buffer that is appended to the
 * target when full and once more at the end. Input is read in place, and its bytes leave the list
 * only when the datastream ends.
 */
#include "bitmap_compression/JpegAdapters.h"

#include "mem/MemoryAtomList.h"

namespace service::bmp_processing {

JpegEncoderEx::JpegEncoderEx(hx::mem::MemoryAtomList& target) : mTarget(target)
{
    mManager.init_destination = &JpegInitDestination;
    mManager.empty_output_buffer = &JpegEmptyOutputBuffer;
    mManager.term_destination = &JpegTermDestination;
}

void JpegEncoderEx::attach(jpeg_compress_struct& info)
{
    info.dest = &mManager;
    info.client_data = this;
}

JpegEncoderEx& JpegEncoderEx::of(j_compress_ptr info)
{
    return *static_cast<JpegEncoderEx*>(info->client_data);
}

void JpegEncoderEx::JpegInitDestination(j_compress_ptr info)
{
    JpegEncoderEx& self = of(info);
    self.mManager.next_output_byte = self.mBuffer;
    self.mManager.free_in_buffer = kBufferSize;
}

boolean JpegEncoderEx::JpegEmptyOutputBuffer(j_compress_ptr info)
{
    JpegEncoderEx& self = of(info);
    // Appends all 16384 bytes without looking at free_in_buffer, which the library does not keep
    // current at this call.
    self.mTarget.push_back(self.mBuffer, kBufferSize);
    JpegInitDestination(info);
    return TRUE;
}

void JpegEncoderEx::JpegTermDestination(j_compress_ptr info)
{
    JpegEncoderEx& self = of(info);
    // Only the used part is appended: with 16000 bytes still free, that is 384.
    self.mTarget.push_back(self.mBuffer, static_cast<uint32_t>(kBufferSize - self.mManager.free_in_buffer));
}

JpegDecoderEx::JpegDecoderEx(hx::mem::MemoryAtomList& source) : mSource(source)
{
    mManager.init_source = &JpegInitSource;
    mManager.fill_input_buffer = &JpegFillInputBuffer;
    mManager.skip_input_data = &JpegSkipInputData;
    mManager.resync_to_restart = &jpeg_resync_to_restart;
    mManager.term_source = &JpegTermSource;
}

void JpegDecoderEx::attach(jpeg_decompress_struct& info)
{
    info.src = &mManager;
    info.client_data = this;
}

JpegDecoderEx& JpegDecoderEx::of(j_decompress_ptr info)
{
    return *static_cast<JpegDecoderEx*>(info->client_data);
}

bool JpegDecoderEx::handOverNextBlock()
{
    // Empty blocks are skipped because the library takes a successful fill to mean that at least
    // one byte is there.
    while (mNextBlock && mNextBlock->length == 0)
        mNextBlock = mNextBlock->right.get();
    if (!mNextBlock) {
        mError = hx::dl_JPEG_Error;
        return false;
    }
    mManager.next_input_byte = mNextBlock->data;
    mManager.bytes_in_buffer = mNextBlock->length;
    mNotHandedOver -= mNextBlock->length;
    mNextBlock = mNextBlock->right.get();
    return true;
}

void JpegDecoderEx::JpegInitSource(j_decompress_ptr info)
{
    JpegDecoderEx& self = of(info);
    self.mError = hx::NoError;
    self.mNextBlock = self.mSource.begin().atom();
    self.mNotHandedOver = self.mSource.length();
    self.mManager.next_input_byte = nullptr;
    self.mManager.bytes_in_buffer = 0;
    self.handOverNextBlock();
}

boolean JpegDecoderEx::JpegFillInputBuffer(j_decompress_ptr info)
{
    return of(info).handOverNextBlock() ? TRUE : FALSE;
}

void JpegDecoderEx::JpegSkipInputData(j_decompress_ptr info, long count)
{
    JpegDecoderEx& self = of(info);
    if (count <= 0)
        return;
    const auto n = static_cast<unsigned long>(count);
    if (n <= self.mManager.bytes_in_buffer) {
        self.mManager.next_input_byte += n;
        self.mManager.bytes_in_buffer -= n;
        return;
    }
    // A skip past the end of the list gives up all remaining input, so the next fill fails as
    // well.
    if (n - self.mManager.bytes_in_buffer > self.mNotHandedOver) {
        self.mError = hx::dl_JPEG_Error;
        self.mManager.bytes_in_buffer = 0;
        self.mNextBlock = nullptr;
        self.mNotHandedOver = 0;
        return;
    }
    unsigned long rest = n - self.mManager.bytes_in_buffer;
    self.mManager.bytes_in_buffer = 0;
    // Example: 10 bytes are in the buffer, 50 are to be skipped and blocks of 30 and 40 follow.
    // The rest is 40, then 10 after the first block, and reading goes on 10 bytes into the second.
    while (self.handOverNextBlock() && rest > self.mManager.bytes_in_buffer)
        rest -= self.mManager.bytes_in_buffer;
    self.mManager.next_input_byte += rest;
    self.mManager.bytes_in_buffer -= rest;
}

void JpegDecoderEx::JpegTermSource(j_decompress_ptr info)
{
    JpegDecoderEx& self = of(info);
    // Example: of 100 bytes, 40 not handed over and 15 still in the buffer leave 45 consumed.
    const uint32_t consumed =
        self.mSource.length() - self.mNotHandedOver - static_cast<uint32_t>(self.mManager.bytes_in_buffer);
    self.mSource.pop_front(consumed);
}

} // namespace service::bmp_processing
