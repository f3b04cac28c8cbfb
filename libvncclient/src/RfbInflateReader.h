// Pulls inflated bytes of one rectangle out of a zlib stream that continues from rectangle to
// rectangle. The compressed bytes come from the connection as they are needed, so a rectangle
// costs no buffer of its whole size; the rectangle's data must inflate to exactly what its
// decoder takes, anything beyond it ends the rectangle (a decompression bomb gets nowhere).
#pragma once

#include <cstring>
#include <zlib.h>

#include "rfb/rfbclient.h"

namespace vncclient {

class RfbInflateReader {
 public:
  RfbInflateReader(rfbClient* client, z_stream* stream, uint32_t compressedLength);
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

 private:
  bool readAcross(uint8_t* out, size_t n);
  bool fill();
  bool inflateSome();

  rfbClient* client_;
  z_stream* stream_;
  uint32_t compressedLeft_;
  uint8_t input_[65536];
  uint8_t output_[32768];
  size_t outputPos_ = 0, outputEnd_ = 0;
};

// Initialises the shared stream once per connection.
bool rfbReadyInflateStream(z_stream* stream, rfbBool* ready);

}  // namespace vncclient
