// Pulls inflated bytes of one rectangle out of a zlib stream that continues from rectangle to
// rectangle. The compressed bytes come from the connection as they are needed, so a rectangle
// costs no buffer of its whole size; the rectangle's data must inflate to exactly what its
// decoder takes, anything beyond it ends the rectangle (a decompression bomb gets nowhere).
#pragma once

#include <cstring>
#include <zlib.h>

#include "rfb/rfbclient.h"

namespace vncclient {

// Which decoder's log lines a stream's failures are written with: the connection's shared
// stream (zlib, ZRLE, ZYWRLE) and the Tight streams each word them in their own way.
enum class RfbInflateTexts { Shared, Tight };

class RfbInflateReader {
 public:
  RfbInflateReader(rfbClient* client, z_stream* stream, uint32_t compressedLength, RfbInflateTexts texts);
  // Copies n inflated bytes to out; false when the data end first or inflate fails. Inline for
  // the pixel-sized reads of the tile decoders.
  bool read(uint8_t* out, size_t n) {
    if (outputEnd_ - outputPos_ < n) return readAcross(out, n);
    memcpy(out, output_ + outputPos_, n);
    outputPos_ += n;
    return true;
  }
  // The next inflated byte without taking it; false when the data end first or inflate fails.
  bool peek(uint8_t* out) {
    if (!fill()) return false;
    *out = output_[outputPos_];
    return true;
  }
  // Consumes the rest of the rectangle's compressed bytes; false when they inflate to more.
  bool finish();
  // Inflated bytes handed out so far, over the stream's whole life.
  uint64_t delivered() const { return stream_->total_out - (outputEnd_ - outputPos_); }
  // Whether a read found the rectangle's data at their end, rather than failing on a broken
  // stream or connection.
  bool ranDry() const { return ranDry_; }

 private:
  bool readAcross(uint8_t* out, size_t n);
  bool fill();
  bool inflateSome();
  void logInflateFailure(int result) const;

  rfbClient* client_;
  z_stream* stream_;
  uint32_t compressedLeft_;
  RfbInflateTexts texts_;
  bool ranDry_ = false;
  uint8_t input_[65536];
  uint8_t output_[32768];
  size_t outputPos_ = 0, outputEnd_ = 0;
};

// Initialises a stream that is not ready yet; it stays ready until it is ended.
bool rfbReadyInflateStream(z_stream* stream, rfbBool* ready, RfbInflateTexts texts);

}  // namespace vncclient
