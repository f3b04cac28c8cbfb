// Tight rectangles: fill, JPEG and the basic compression with its copy, palette and gradient
// filters over four zlib streams that live as long as the connection.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "JpegDecodeLimits.h"
#include "RfbDecoders.h"
#include "RfbInflateReader.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

const int kTightFill = 8, kTightJpeg = 9, kTightMaxType = 10;
const int kTightFilterCopy = 0, kTightFilterPalette = 1, kTightFilterGradient = 2;
// Filtered data shorter than this come uncompressed.
const uint32_t kTightMinToCompress = 12;
// The gradient filter keeps one previous row of this many pixels.
const int kTightMaxGradientWidth = 2048;
// A converted JPEG row must fit the second half of the receive buffer.
const int kTightMaxJpegWidth = RFB_BUFFER_SIZE / 2 / 4;

struct TightFormat {
  int pixelBytes;  // bytes of one pixel in the rectangle's data
  bool rgb24;      // 32-bit pixels travel as three bytes R, G, B
};

bool tightPackedRgb(const rfbClient* client) {
  const rfbPixelFormat& f = client->pixelFormat;
  return f.bitsPerPixel == 32 && f.depth == 24 && f.redMax == 255 && f.greenMax == 255 && f.blueMax == 255;
}

uint32_t tightPixelFromRgb(const rfbPixelFormat& f, const uint8_t* rgb) {
  return uint32_t(rgb[0]) << f.redShift | uint32_t(rgb[1]) << f.greenShift | uint32_t(rgb[2]) << f.blueShift;
}

uint32_t tightPixelFrom(const rfbClient* client, const TightFormat& format, const uint8_t* p) {
  if (format.rgb24) return tightPixelFromRgb(client->pixelFormat, p);
  uint32_t pixel = 0;
  memcpy(&pixel, p, size_t(format.pixelBytes));
  return pixel;
}

// Row y of the frame buffer from column x; the rectangle has been checked against the frame.
uint8_t* tightFrameRow(rfbClient* client, int x, int y) {
  return client->frameBuffer + (size_t(y) * size_t(client->width) + size_t(x)) * size_t(rfbBytesPerPixel(client));
}

bool tightCompactLength(rfbClient* client, uint32_t* length) {
  uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    uint8_t b = 0;
    if (!rfbReadBytes(client, &b, 1)) {
      rfbClientLog("Incorrect data received from the server.\n");
      return false;
    }
    value |= uint32_t(i == 2 ? b : (b & 0x7F)) << (7 * i);
    if (i == 2 || !(b & 0x80)) break;
  }
  if (value == 0) {
    rfbClientLog("Incorrect data received from the server.\n");
    return false;
  }
  *length = value;
  return true;
}

// Turns one row of filtered data into pixels of the client's format.
class TightRowFilter {
 public:
  TightRowFilter(rfbClient* client, TightFormat format, int filter, int width)
      : client_(client), format_(format), filter_(filter), width_(width), bpp_(rfbBytesPerPixel(client)) {}

  bool readPalette() {
    uint8_t count = 0;
    if (!rfbReadBytes(client_, &count, 1) || count + 1 < 2) {
      rfbClientLog("Tight encoding: error receiving palette.\n");
      return false;
    }
    colours_ = count + 1;
    std::vector<uint8_t> bytes(size_t(colours_) * format_.pixelBytes);
    if (!rfbReadBytes(client_, bytes.data(), unsigned(bytes.size()))) {
      rfbClientLog("Tight encoding: error receiving palette.\n");
      return false;
    }
    for (int i = 0; i < colours_; ++i) palette_[i] = tightPixelFrom(client_, format_, &bytes[size_t(i) * format_.pixelBytes]);
    return true;
  }

  int bitsPerPixel() const {
    if (filter_ == kTightFilterPalette) return colours_ == 2 ? 1 : 8;
    return format_.pixelBytes * 8;
  }
  size_t rowBytes() const { return (size_t(width_) * bitsPerPixel() + 7) / 8; }

  bool filter(const uint8_t* in, uint8_t* out) {
    if (filter_ == kTightFilterPalette) return palette(in, out);
    if (filter_ == kTightFilterGradient) {
      gradient(in, out);
      return true;
    }
    for (int x = 0; x < width_; ++x) rfbStorePixel(out, x, bpp_, tightPixelFrom(client_, format_, in + size_t(x) * format_.pixelBytes));
    return true;
  }

 private:
  bool palette(const uint8_t* in, uint8_t* out) {
    if (colours_ == 2) {
      for (int x = 0; x < width_; ++x) rfbStorePixel(out, x, bpp_, palette_[(in[x / 8] >> (7 - x % 8)) & 1]);
      return true;
    }
    for (int x = 0; x < width_; ++x) {
      if (in[x] >= colours_) {
        rfbClientLog("Tight encoding: palette index %d past the palette of %d.\n", in[x], colours_);
        return false;
      }
      rfbStorePixel(out, x, bpp_, palette_[in[x]]);
    }
    return true;
  }

  void gradient(const uint8_t* in, uint8_t* out) {
    const rfbPixelFormat& f = client_->pixelFormat;
    const int shift[3] = {f.redShift, f.greenShift, f.blueShift};
    const int max[3] = {format_.rgb24 ? 255 : f.redMax, format_.rgb24 ? 255 : f.greenMax, format_.rgb24 ? 255 : f.blueMax};
    previous_.resize(size_t(width_) * 3, 0);
    std::vector<int> row(size_t(width_) * 3);
    for (int x = 0; x < width_; ++x) {
      uint32_t received = 0;
      if (!format_.rgb24) memcpy(&received, in + size_t(x) * format_.pixelBytes, size_t(format_.pixelBytes));
      uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        int d = format_.rgb24 ? in[size_t(x) * 3 + c] : int((received >> shift[c]) & unsigned(max[c]));
        int estimate = previous_[size_t(x) * 3 + c];
        if (x > 0) {
          estimate += row[size_t(x - 1) * 3 + c] - previous_[size_t(x - 1) * 3 + c];
          estimate = estimate < 0 ? 0 : estimate > max[c] ? max[c] : estimate;
        }
        int value = (estimate + d) & max[c];
        row[size_t(x) * 3 + c] = value;
        pixel |= uint32_t(value) << shift[c];
      }
      rfbStorePixel(out, x, bpp_, pixel);
    }
    previous_.swap(row);
  }

  rfbClient* client_;
  TightFormat format_;
  int filter_, width_, bpp_;
  int colours_ = 0;
  uint32_t palette_[256];
  std::vector<int> previous_;
};

bool tightFilterAndCopy(rfbClient* client, TightRowFilter& rows, const uint8_t* data, int x, int y, int h) {
  for (int row = 0; row < h; ++row) {
    if (!rows.filter(data + row * rows.rowBytes(), tightFrameRow(client, x, y + row))) return false;
  }
  return true;
}

bool tightCompressedRows(rfbClient* client, TightRowFilter& rows, int stream, int x, int y, int h) {
  uint32_t length = 0;
  if (!tightCompactLength(client, &length)) return false;
  if (!rfbReadyInflateStream(&client->zlibStream[stream], &client->zlibStreamActive[stream], RfbInflateTexts::Tight)) {
    return false;
  }
  RfbInflateReader in(client, &client->zlibStream[stream], length, RfbInflateTexts::Tight);
  // Each row is inflated into a buffer of its own size, so no row can outgrow an output area
  // and "Internal error: incorrect buffer size." has no case left to report.
  std::vector<uint8_t> data(rows.rowBytes());
  for (int row = 0; row < h; ++row) {
    if (!in.read(data.data(), data.size())) {
      if (in.ranDry()) rfbClientLog("Incorrect number of scan lines after decompression.\n");
      in.finish();
      return false;
    }
    if (!rows.filter(data.data(), tightFrameRow(client, x, y + row))) {
      in.finish();
      return false;
    }
  }
  return in.finish();
}

struct TightJpegError {
  jpeg_error_mgr manager;
  jmp_buf back;
};

void tightJpegLogWrongData() {
  rfbClientLog("Tight Encoding: Wrong JPEG data received.\n");
}

void tightJpegFail(j_common_ptr info) {
  tightJpegLogWrongData();
  longjmp(reinterpret_cast<TightJpegError*>(info->err)->back, 1);
}

void tightJpegQuiet(j_common_ptr, int) {}

// The frame buffer's own layout when the JPEG library can write it directly: 32-bit pixels with
// 8-bit components, red and blue in the outer bytes of a little-endian word.
J_COLOR_SPACE tightJpegDirectSpace(const rfbClient* client) {
  const rfbPixelFormat& f = client->pixelFormat;
  if (f.bitsPerPixel != 32 || f.bigEndian || f.redMax != 255 || f.greenMax != 255 || f.blueMax != 255 ||
      f.greenShift != 8) {
    return JCS_UNKNOWN;
  }
  if (f.redShift == 0 && f.blueShift == 16) return JCS_EXT_RGBX;
  if (f.redShift == 16 && f.blueShift == 0) return JCS_EXT_BGRX;
  return JCS_UNKNOWN;
}

// Decodes rows straight into the frame buffer, several at a time.
void tightJpegRowsDirect(rfbClient* client, jpeg_decompress_struct& info, int x, int y) {
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    int row = int(info.output_scanline);
    int count = int(info.output_height) - row < 16 ? int(info.output_height) - row : 16;
    for (int i = 0; i < count; ++i) {
      rows[i] = client->frameBuffer + (size_t(y + row + i) * size_t(client->width) + size_t(x)) * 4;
    }
    jpeg_read_scanlines(&info, rows, JDIMENSION(count));
  }
}

// Decodes row by row into RGB (line) and converts each pixel to the client's format (out). The
// buffers belong to the caller: the library's error exit jumps past this function.
void tightJpegRowsConverted(rfbClient* client, jpeg_decompress_struct& info, int x, int y, int w,
                            std::vector<uint8_t>& line, std::vector<uint8_t>& out) {
  const rfbPixelFormat& f = client->pixelFormat;
  int bpp = rfbBytesPerPixel(client);
  while (info.output_scanline < info.output_height) {
    int row = int(info.output_scanline);
    JSAMPROW rowPointer = line.data();
    jpeg_read_scanlines(&info, &rowPointer, 1);
    for (int i = 0; i < w; ++i) {
      const uint8_t* rgb = &line[size_t(i) * 3];
      uint32_t pixel = uint32_t((rgb[0] * f.redMax + 127) / 255) << f.redShift |
                       uint32_t((rgb[1] * f.greenMax + 127) / 255) << f.greenShift |
                       uint32_t((rgb[2] * f.blueMax + 127) / 255) << f.blueShift;
      rfbStorePixel(out.data(), i, bpp, pixel);
    }
    CopyRectangle(client, out.data(), x, y + row, w, 1);
  }
}

// JPEG data that do not fit the rectangle, or that the library had to make up in part.
bool tightJpegRefuse(jpeg_decompress_struct& info) {
  tightJpegLogWrongData();
  jpeg_destroy_decompress(&info);
  return false;
}

// Decodes the JPEG data; libjpeg reports errors by jumping back here, never by ending the process.
bool tightJpegDecode(rfbClient* client, std::vector<uint8_t>& data, int x, int y, int w, int h) {
  jpeg_decompress_struct info;
  TightJpegError error;
  jpeg_limits::JpegDecodeLimits limits;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = tightJpegFail;
  error.manager.emit_message = tightJpegQuiet;
  const J_COLOR_SPACE direct = tightJpegDirectSpace(client);
  std::vector<uint8_t> line, out;
  if (direct == JCS_UNKNOWN) {
    line.resize(size_t(w) * 3);
    out.resize(size_t(w) * rfbBytesPerPixel(client));
  }
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  limits.attach(info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // The size before the start: a progressive image is taken in whole as decompression starts,
  // in memory for the size its header claims.
  if (int(info.image_width) != w || int(info.image_height) != h) return tightJpegRefuse(info);
  info.out_color_space = direct != JCS_UNKNOWN ? direct : JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != (direct != JCS_UNKNOWN ? 4 : 3)) return tightJpegRefuse(info);
  if (direct != JCS_UNKNOWN) {
    tightJpegRowsDirect(client, info, x, y);
  } else {
    tightJpegRowsConverted(client, info, x, y, w, line, out);
  }
  jpeg_finish_decompress(&info);
  // A warning means the data were cut short or corrupt and the library made up the rest.
  if (info.err->num_warnings != 0) return tightJpegRefuse(info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool tightJpeg(rfbClient* client, int x, int y, int w, int h) {
  if (client->pixelFormat.bitsPerPixel == 8) {
    rfbClientLog("Tight encoding: JPEG is not supported in 8 bpp mode.\n");
    return false;
  }
  uint32_t length = 0;
  if (!tightCompactLength(client, &length)) return false;
  // A compact length stays below 4 MiB and a vector of it either exists or throws, so
  // "Memory allocation error." has no case left to report.
  std::vector<uint8_t> data(length);
  if (!rfbReadBytes(client, data.data(), length)) return false;
  if (w > kTightMaxJpegWidth) {
    rfbClientLog("Tight encoding: JPEG rectangle of width %d is too wide.\n", w);
    return false;
  }
  if (w == 0 || h == 0) return true;
  return tightJpegDecode(client, data, x, y, w, h);
}

bool tightResetStreams(rfbClient* client, uint8_t control) {
  for (int i = 0; i < 4; ++i) {
    if ((control >> i & 1) && client->zlibStreamActive[i]) {
      if (inflateEnd(&client->zlibStream[i]) != Z_OK && client->zlibStream[i].msg) {
        rfbClientLog("inflateEnd: %s\n", client->zlibStream[i].msg);
      }
      client->zlibStreamActive[i] = rfbFalse;
    }
  }
  return true;
}

bool tightFill(rfbClient* client, TightFormat format, int x, int y, int w, int h) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (!rfbReadBytes(client, bytes, unsigned(format.pixelBytes))) return false;
  FillRectangle(client, x, y, w, h, tightPixelFrom(client, format, bytes));
  return true;
}

RfbTightTally* tightTally(rfbClient* client) {
  return static_cast<RfbTightTally*>(rfbClientGetClientData(client, const_cast<char*>(&rfbTightTallyTag)));
}

void tightCountBasic(rfbClient* client, const TightRowFilter& rows, int filter, int stream) {
  RfbTightTally* tally = tightTally(client);
  if (!tally) return;
  if (filter == kTightFilterPalette) {
    ++(rows.bitsPerPixel() == 1 ? tally->mono : tally->palette);
  } else {
    ++(filter == kTightFilterGradient ? tally->gradient : tally->copy);
  }
  ++(stream < 0 ? tally->uncompressed : tally->stream[stream]);
}

bool tightCounted(rfbClient* client, bool decoded, int RfbTightTally::*kind) {
  RfbTightTally* tally = decoded ? tightTally(client) : nullptr;
  if (tally) ++(tally->*kind);
  return decoded;
}

// The filtered data of a basic rectangle, through the given zlib stream or uncompressed (-1).
bool tightBasic(rfbClient* client, TightRowFilter& rows, int stream, int x, int y, int h) {
  if (stream < 0) {
    uint8_t data[kTightMinToCompress];
    return rfbReadBytes(client, data, unsigned(h * rows.rowBytes())) && tightFilterAndCopy(client, rows, data, x, y, h);
  }
  return tightCompressedRows(client, rows, stream, x, y, h);
}

}  // namespace

const char rfbTightTallyTag = 0;

rfbBool rfbDecodeTight(rfbClient* client, int x, int y, int w, int h) {
  int bpp = rfbBytesPerPixel(client);
  if (bpp != 1 && bpp != 2 && bpp != 4) return rfbTrue;
  TightFormat format = {tightPackedRgb(client) ? 3 : bpp, tightPackedRgb(client)};
  uint8_t control = 0;
  if (!rfbReadBytes(client, &control, 1)) return rfbFalse;
  tightResetStreams(client, control);
  int type = control >> 4;
  if (type == kTightFill) {
    return tightCounted(client, tightFill(client, format, x, y, w, h), &RfbTightTally::fill) ? rfbTrue : rfbFalse;
  }
  if (type == kTightJpeg) {
    return tightCounted(client, tightJpeg(client, x, y, w, h), &RfbTightTally::jpeg) ? rfbTrue : rfbFalse;
  }
  if (type > kTightMaxType) {
    rfbClientLog("Tight encoding: bad subencoding value received.\n");
    return rfbFalse;
  }
  uint8_t filter = kTightFilterCopy;
  if ((type & 4) && !rfbReadBytes(client, &filter, 1)) return rfbFalse;
  if (filter > kTightFilterGradient) {
    rfbClientLog("Tight encoding: unknown filter code received.\n");
    return rfbFalse;
  }
  if (filter == kTightFilterGradient && w > kTightMaxGradientWidth) {
    rfbClientLog("Tight encoding: gradient rectangle of width %d is too wide.\n", w);
    return rfbFalse;
  }
  TightRowFilter rows(client, format, filter, w);
  if (filter == kTightFilterPalette && !rows.readPalette()) return rfbFalse;
  const int stream = uint64_t(h) * rows.rowBytes() < kTightMinToCompress ? -1 : type & 3;
  if (!tightBasic(client, rows, stream, x, y, h)) return rfbFalse;
  tightCountBasic(client, rows, filter, stream);
  return rfbTrue;
}

}  // namespace vncclient
