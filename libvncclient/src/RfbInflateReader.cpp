/*
 * Feeds the compressed bytes of one rectangle from the connection through a zlib stream and hands
 * out the result in whatever sizes are asked for. The z_stream outlives the reader and keeps its
 * history between rectangles, so rfbReadyInflateStream must have succeeded on it before a reader
 * is used. Reads go through fill, which calls inflateSome for more output once the buffered bytes
 * are used up. Calling finish last takes the rest of the rectangle's bytes off the connection.
 */
#include "RfbInflateReader.h"

#include <cstring>

#include "RfbWire.h"

namespace vncclient {

RfbInflateReader::RfbInflateReader(rfbClient* client, z_stream* stream, uint32_t compressedLength,
                                   RfbInflateTexts texts)
    : client_(client), stream_(stream), compressedLeft_(compressedLength), texts_(texts) {
  stream_->next_in = input_;
  stream_->avail_in = 0;
}

bool RfbInflateReader::inflateSome() {
  if (stream_->avail_in == 0) {
    if (compressedLeft_ == 0) return false;
    uint32_t part = compressedLeft_ < sizeof input_ ? compressedLeft_ : uint32_t(sizeof input_);
    if (!rfbReadBytes(client_, input_, part)) return false;
    compressedLeft_ -= part;
    stream_->next_in = input_;
    stream_->avail_in = part;
  }
  stream_->next_out = output_;
  stream_->avail_out = sizeof output_;
  uInt inputBefore = stream_->avail_in;
  int result = inflate(stream_, Z_SYNC_FLUSH);
  // Z_BUF_ERROR alone can just mean that more input is needed. With nothing consumed and nothing
  // produced, the loop in fill would repeat forever.
  if (result == Z_BUF_ERROR && stream_->avail_in == inputBefore && stream_->avail_out == sizeof output_) {
    result = Z_DATA_ERROR;  // no progress is possible: the data are not a zlib stream
  }
  // Z_STREAM_END fails here too, since the stream has to carry on into the next rectangle.
  if (result != Z_OK && result != Z_BUF_ERROR) {
    logInflateFailure(result);
    return false;
  }
  outputPos_ = 0;
  outputEnd_ = sizeof output_ - stream_->avail_out;
  return true;
}

void RfbInflateReader::logInflateFailure(int result) const {
  if (texts_ == RfbInflateTexts::Tight) {
    if (stream_->msg) {
      rfbClientLog("Inflate error: %s.\n", stream_->msg);
    } else {
      rfbClientLog("Inflate error: %d.\n", result);
    }
  } else if (result == Z_NEED_DICT) {
    rfbClientLog("zlib inflate needs a dictionary!\n");
  } else {
    rfbClientLog("zlib inflate returned error: %d, msg: %s\n", result, stream_->msg ? stream_->msg : "");
  }
}

bool RfbInflateReader::fill() {
  // A loop, because inflateSome can succeed without output, for instance when the input held only
  // the start of a block.
  while (outputPos_ == outputEnd_) {
    if (stream_->avail_in == 0 && compressedLeft_ == 0) {
      // Set at this exit alone; a failed inflateSome leaves it false.
      ranDry_ = true;
      return false;
    }
    if (!inflateSome()) return false;
  }
  return true;
}

bool RfbInflateReader::readAcross(uint8_t* out, size_t n) {
  while (n > 0) {
    if (!fill()) return false;
    size_t part = outputEnd_ - outputPos_ < n ? outputEnd_ - outputPos_ : n;
    memcpy(out, output_ + outputPos_, part);
    outputPos_ += part;
    out += part;
    n -= part;
  }
  return true;
}

bool RfbInflateReader::finish() {
  bool extra = outputPos_ != outputEnd_;
  while (!extra && (stream_->avail_in > 0 || compressedLeft_ > 0)) {
    if (!inflateSome()) return false;
    // The first unexpected byte settles it, so at most one output buffer is inflated beyond what
    // was taken.
    extra = outputEnd_ > 0;
  }
  // Keep the connection in step even when the rectangle is refused.
  if (compressedLeft_ > 0 && !rfbSkip(client_, compressedLeft_)) return false;
  compressedLeft_ = 0;
  if (extra) {
    // Tight counts the rows its data made; the shared stream has no room left for the rest.
    rfbClientLog(texts_ == RfbInflateTexts::Tight ? "Incorrect number of scan lines after decompression.\n"
                                                  : "zlib inflate ran out of space!\n");
    return false;
  }
  return true;
}

bool rfbReadyInflateStream(z_stream* stream, rfbBool* ready, RfbInflateTexts texts) {
  if (*ready) return true;
  // Zeroed allocator fields make zlib use its default allocator.
  memset(stream, 0, sizeof *stream);
  int result = inflateInit(stream);
  if (result != Z_OK) {
    if (texts == RfbInflateTexts::Shared) {
      rfbClientLog("inflateInit returned error: %d, msg: %s\n", result, stream->msg ? stream->msg : "");
    } else if (stream->msg) {  // Tight says nothing when zlib gives no reason
      rfbClientLog("InflateInit error: %s.\n", stream->msg);
    }
    return false;
  }
  *ready = rfbTrue;
  return true;
}

}  // namespace vncclient
