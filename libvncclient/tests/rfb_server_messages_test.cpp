// Server messages and the rectangle decoders against scripted servers, hostile ones included.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <sys/resource.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "JpegDecodeLimits.h"
#include "RfbDecoders.h"
#include "support/ProgressiveJpegs.h"
#include "support/RfbScriptServer.h"

using namespace vncclient;
using jpeg_limits::kMaxScans;
using jpeg_limits::test_support::claimingSize;
using jpeg_limits::test_support::progressiveJpeg;
using jpeg_limits::test_support::progressiveJpegOfScans;
using rfb_test::RfbScriptServer;

namespace {

// Plays scripted RFB server bytes to a client record and checks what comes of them. A test writes
// its script with small text builders such as update() and header(), and ScriptedSession connects
// a client to a server that runs it, after which handle() takes one server message per call.
// Results are read from the frame buffer, from the Seen record the callbacks fill, from this log
// text and from the server's verdict, which comes last. This string has two roles: it gathers the
// client's log lines, and its address is the key under which a session's Seen is stored in the
// client.
std::string messagesLog;
// Stands in for the client's printf-like logger and appends to messagesLog. A single call longer
// than 1023 characters is cut off. No line end is added, so a test can compare the log exactly,
// including whether the client wrote a line end itself.
void messagesCaptureLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  messagesLog += line;
}

// What the callbacks of one session have recorded. The counters add up over the session, while
// monitors and cutText hold just the latest message's content. monitorCalls is separate from
// monitors because an empty list is a valid message that would otherwise look like no message at
// all.
struct Seen {
  int updateEnds = 0, bells = 0, updates = 0;
  std::vector<_rfbRect> monitors;
  int monitorCalls = 0;
  std::string cutText;
};

// Finds the session's record from inside a callback, which gets just the client. The callbacks
// dereference the result without a check, so the record has to be registered under this key before
// a message can arrive.
Seen* seenOf(rfbClient* client) { return static_cast<Seen*>(rfbClientGetClientData(client, &messagesLog)); }

// A connected record and its server; the messages are handled one call at a time.
class ScriptedSession {
 public:
  // The script is the handshake for a width x height desktop followed by the body, so the body
  // starts at the first byte after the handshake. A failed connection does not throw: it is kept
  // in connected_, which lets a test expect the failure.
  ScriptedSession(const std::string& body, int width = 4, int height = 3)
      : server_(rfb_test::noneHandshake(width, height) + body, true) {
    // The log is shared by all tests of the process, so it is emptied for each session. This
    // happens before connecting, because what the handshake logs belongs to the session too; the
    // test of oversized desktops looks for it.
    messagesLog.clear();
    rfbClientLog = messagesCaptureLog;
    client_ = rfb_test::newTestClient();
    rfbClientSetClientData(client_, &messagesLog, &seen_);
    client_->gotUpdateEnd = [](rfbClient* c) { seenOf(c)->updateEnds++; };
    client_->bell = [](rfbClient* c) { seenOf(c)->bells++; };
    client_->gotFrameBufferUpdate = [](rfbClient* c, int, int, int, int) { seenOf(c)->updates++; };
    // The callback owns the list it is given: it copies the entries and then frees the array with
    // delete[]. Without that each monitor message would leak its array. With a count of 0 the copy
    // is empty, which clears the entries of an earlier message.
    client_->gotMonitorList = [](rfbClient* c, int count, _rfbRect* list) {
      seenOf(c)->monitorCalls++;
      seenOf(c)->monitors.assign(list, list + count);
      delete[] list;
    };
    // The text is taken by its length, not up to a NUL, because cut text may hold NUL bytes
    // inside.
    client_->gotXCutText = [](rfbClient* c, const char* text, int length) { seenOf(c)->cutText.assign(text, length); };
    // Connecting comes last, when the logger, the client data and the callbacks are all in place.
    connected_ = rfb_test::connectTo(client_, server_);
  }
  // The client is freed while the capturing logger is still installed, so lines logged on the way
  // out go to messagesLog and not to the default log. Restoring the logger afterwards keeps this
  // session's capture from leaking into code that runs later.
  ~ScriptedSession() {
    rfb_test::freeTestClient(client_);
    rfbClientLog = rfbDefaultClientLog;
  }
  bool connected() const { return connected_; }
  // Handles `count` messages; the result of the last one, or false at the first that fails.
  bool handle(int count = 1) {
    // Stops at the first failure, so later messages of the script are not touched. A count of 0
    // handles nothing and gives true.
    for (int i = 0; i < count; ++i) {
      if (!handleVncServerMessage(client_)) return false;
    }
    return true;
  }
  // Cleans up the client's record before it asks the server for its result. It therefore belongs
  // at the very end of a test, after the last look at pixels, callbacks and client fields.
  std::string verdict() {
    rfbClientCleanup(client_);
    return server_.verdict();
  }
  rfbClient* client() { return client_; }
  Seen& seen() { return seen_; }
  // The frame buffer's pixel at (x, y) as hex of its four bytes.
  std::string pixel(int x, int y) const {
    // A pixel takes four bytes and a row takes width * 4 with no padding. The width is read from
    // the client each time, so this still works after a resize. Nothing checks x and y: they must
    // lie inside the current frame buffer.
    const uint8_t* p = client_->frameBuffer + (y * client_->width + x) * 4;
    char hex[9];
    snprintf(hex, sizeof hex, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return hex;
  }

 private:
  // The destructor's body frees the client before the members are destroyed, so server_ and seen_
  // are both still alive at that moment. The callbacks hold seen_ by address, hence a session must
  // not be copied or moved while its client is in use.
  RfbScriptServer server_;
  rfbClient* client_;
  Seen seen_;
  bool connected_ = false;
};

// The client's request for the next update of a 4 x 3 desktop: message type 3, incremental 1,
// position 0,0 and size 4 x 3. The client sends it when it has finished an update, so placing it
// after an update's data checks that the whole update was consumed and accepted.
const std::string kIncremental43 = "expect 03 01 0000 0000 0004 0003\n";

// A rectangle's 12-byte header as a script line. The cast to unsigned gives negative encodings
// their wire form: header(0, 0, 8, 6, -223) ends in ffffff21. The sides are padded to four hex
// digits but not cut, so a value above 65535 would print five digits and shift the bytes after it.
std::string header(int x, int y, int w, int h, int32_t encoding) {
  char text[64];
  snprintf(text, sizeof text, "send %04x %04x %04x %04x %08x\n", x, y, w, h, uint32_t(encoding));
  return text;
}
// The start of a framebuffer update: type 0, one byte of padding and the number of rectangles. The
// count is not checked against the headers that follow, so a test can announce 65535 and end early
// with a LastRect rectangle.
std::string update(int rectangles) {
  char text[32];
  snprintf(text, sizeof text, "send 00 00 %04x\n", rectangles);
  return text;
}

// The bytes (hex, blanks allowed) as an Ultra payload: "send" of the u32 length and the LZO1X
// data, compressed here since the scripted server has no LZO.
std::string lzo(const std::string& hex) {
  // Digits are taken in pairs and blanks are skipped between pairs, so a blank must not split a
  // byte: "0102 03" is three bytes, while "010 2" would be misread.
  std::vector<uint8_t> raw;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    raw.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  // Scratch memory the compressor needs, of the size LZO prescribes. It is static so that it is
  // allocated once; calls share it and must not overlap.
  static std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  // LZO can make incompressible data longer, so the buffer has room for the worst case: 4 bytes of
  // input get 4 + 0 + 64 + 3 = 71 bytes. The compressor does not check the space itself.
  std::vector<uint8_t> packed(raw.size() + raw.size() / 16 + 64 + 3);
  lzo_uint length = packed.size();
  // lzo_init has to succeed before any other LZO call; repeating it on each call does no harm.
  // There is no test context to fail here, so an error comes back as text in place of the "send"
  // line.
  if (lzo_init() != LZO_E_OK ||
      lzo1x_1_compress(raw.data(), raw.size(), packed.data(), &length, work.data()) != LZO_E_OK) {
    return "compression failed\n";
  }
  // Sixteen characters hold the longest text written here: "send ", eight digits and a blank are
  // 14, plus the terminating NUL. The length sent is that of the compressed bytes, not of the
  // pixels.
  char text[16];
  snprintf(text, sizeof text, "send %08x ", unsigned(length));
  std::string line = text;
  for (size_t i = 0; i < length; ++i) {
    snprintf(text, sizeof text, "%02x", packed[i]);
    line += text;
  }
  return line + "\n";
}

// A sub-rectangle of UltraZip data as hex: its header, then its pixels.
std::string subRect(int x, int y, int w, int h, int32_t encoding, const std::string& pixels = "") {
  // There is no "send" here because the result is compressed by lzo() together with its
  // neighbours. The 24 digits are 12 bytes of header, and the blank at the end lets several
  // sub-rectangles be joined with +.
  char text[64];
  snprintf(text, sizeof text, "%04x%04x%04x%04x%08x ", x, y, w, h, uint32_t(encoding));
  return text + pixels + " ";
}

// UltraZip gives the header's fields other meanings: x is the number of sub-rectangles, and y + w
// * 65535 is the size of the unpacked data. header(1, 16, 0, 0, kUltraZip) thus announces one
// sub-rectangle in 16 bytes, 12 of header and 4 for one pixel. The cast is needed because the
// value does not fit a positive int32_t.
const int32_t kUltraZip = int32_t(0xFFFF0009);

// A Tight JPEG rectangle's data: the control byte, the compact length and the file.
std::string tightJpeg(const std::vector<uint8_t>& jpeg) {
  // The compact length puts the low seven bits first, and the top bit of a byte says that another
  // follows; the third byte has eight bits of its own. A file of 300 bytes gives ac 02: 300 & 0x7F
  // is 2c, plus 80, then 300 >> 7 is 2. Lengths up to 127 take one byte, up to 16383 two, and
  // three bytes reach 4194303.
  const size_t n = jpeg.size();
  std::vector<uint8_t> bytes = {0x90, uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0))};
  if (n > 0x7F) bytes.push_back(uint8_t((n >> 7 & 0x7F) | (n > 0x3FFF ? 0x80 : 0)));
  if (n > 0x3FFF) bytes.push_back(uint8_t(n >> 14));
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  std::string line = "send ";
  char hex[3];
  for (uint8_t b : bytes) {
    snprintf(hex, sizeof hex, "%02x", b);
    line += hex;
  }
  return line + "\n";
}

// The process's highest resident size so far, in KiB.
long peakResidentKiB() {
  // Linux reports ru_maxrss in KiB. The value is a high-water mark that does not fall when memory
  // is freed, so a difference of 0 means that the earlier peak was not passed, not that nothing
  // was allocated.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One row of the table below. body follows the handshake of a width x height desktop, calls is how
// many messages to handle, and handled is the result expected of handle(calls): false means that
// one of those messages ended the connection.
struct MessageCase {
  const char* name;
  std::string body;
  int width, height, calls;
  bool handled;
  const char* logged;  // a text the log must hold, or empty
};

class RfbServerMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RfbServerMessage, IsHandledOrEndsTheConnectionCleanly) {
  const MessageCase& c = GetParam();
  ScriptedSession session(c.body + "wait\n", c.width, c.height);
  ASSERT_TRUE(session.connected());
  // Taken after the handshake, so the frame buffer and the session's own set-up are not charged to
  // the message. The limit below is 256 << 10 KiB, that is 256 MiB.
  const long peak = peakResidentKiB();
  EXPECT_EQ(session.handle(c.calls), c.handled);
  // Nothing a server sends makes the client take much memory. The process's peak can only have
  // grown by what this message took.
  EXPECT_LT(peakResidentKiB() - peak, 256 << 10) << "KiB more at the peak";
  // An empty text skips the check; it does not demand an empty log.
  if (c.logged[0]) {
    EXPECT_NE(messagesLog.find(c.logged), std::string::npos) << messagesLog;
  }
  EXPECT_EQ(session.verdict(), "ok");
}

// A row of four raw pixels of four bytes each, enough for one line of the 4 x 3 desktop.
const std::string kRawRow4 = "send 01020300 04050600 07080900 0a0b0c00\n";

// Limits are tried at the edge and one step past it: 32 monitors pass and 33 fail, kMaxScans JPEG
// scans pass and one more fails. An accepted framebuffer update is followed by the request the
// client must send next. The numbers in the logs follow from the sizes: a raw ZRLE tile of 4 x 3
// needs 1 + 12 * 3 = 37 bytes, and "00 010203" has 4. A run of 0c means 12 + 1 = 13 pixels, one
// more than the tile holds, which is logged but accepted. Palette count byte 02 means three
// colours, so index 3 is already too high.
INSTANTIATE_TEST_SUITE_P(
    Cases, RfbServerMessage,
    ::testing::Values(
        MessageCase{"NoRectangles", update(0) + kIncremental43, 4, 3, 1, true, ""},
        MessageCase{"LastRectEndsA65535RectangleUpdate",
                    update(65535) + header(0, 0, 1, 1, 0) + "send 01020300\n" + header(0, 0, 0, 0, -224) +
                        kIncremental43,
                    4, 3, 1, true, ""},
        MessageCase{"RectangleOnePastTheRightEdge", update(1) + header(1, 0, 4, 1, 0), 4, 3, 1, false, "outside"},
        // With its rows sent, so that a decoder that ran would write them below the frame buffer.
        MessageCase{"RectangleOnePastTheBottomEdge", update(1) + header(0, 1, 4, 3, 0) + kRawRow4 + kRawRow4 + kRawRow4,
                    4, 3, 1, false, "outside"},
        MessageCase{"RectangleEndingAtTheEdge", update(1) + header(0, 2, 4, 1, 0) + kRawRow4 + kIncremental43, 4, 3,
                    1, true, ""},
        MessageCase{"ColourMapOfThreeThenBell", "send 01 00 0000 0003 " + std::string(36, 'a') + "\nsend 02\n", 4, 3,
                    2, true, ""},
        MessageCase{"TextChatIsUnknown", "send 0b\nrepeat 256 00\n", 4, 3, 1, false, "Unknown server message type 11"},
        MessageCase{"ZeroHeightRaw", update(1) + header(0, 0, 4, 0, 0) + kIncremental43, 4, 3, 1, true, ""},
        MessageCase{"ZeroWidthRawWithAHeight", update(1) + header(0, 0, 0, 3, 0) + kIncremental43, 4, 3, 1, true, ""},
        MessageCase{"CutTextOfTwoToThe32MinusOne", "send 03 000000 ffffffff\n", 4, 3, 1, false, "exceeds the limit"},
        MessageCase{"MonitorListOfThirtyTwo", "send 05 00 0020\nrepeat 512 00\n", 4, 3, 1, true, ""},
        MessageCase{"MonitorListOfThirtyThree", "send 05 00 0021\nrepeat 528 00\n", 4, 3, 1, false,
                    "exceeds the limit"},
        MessageCase{"MonitorListOf65535", "send 05 00 ffff\n", 4, 3, 1, false, "exceeds the limit"},
        MessageCase{"FrameBufferBeyondTheCap", update(1) + header(0, 0, 20000, 10, -223), 4, 3, 1, false,
                    "exceeds the limit"},
        MessageCase{"FrameBufferOverThePixelBudget", "send 04 00 4000 4000\n", 4, 3, 1, false, "exceeds the limit"},
        MessageCase{"RreSubRectangleOutside",
                    update(1) + header(0, 0, 4, 3, 2) + "send 00000001 ffffff00 00ff0000 0003 0000 0002 0001\n", 4, 3,
                    1, false, "outside its rectangle"},
        MessageCase{"CoRreListOverTheReceiveBuffer", update(1) + header(0, 0, 4, 3, 4) + "send 0000ea61 00000000\n", 4,
                    3, 1, false, "exceeds the receive buffer"},
        MessageCase{"CoRreSubRectangleOutside",
                    update(1) + header(0, 0, 4, 3, 4) + "send 00000001 00000000 ffffff00 02 00 03 01\n", 4, 3, 1,
                    false, "outside its rectangle"},
        MessageCase{"HextileSubRectangleOutside",
                    update(1) + header(0, 0, 4, 3, 5) + "send 0e 00000000 ffffff00 01 33 00\n", 4, 3, 1, false,
                    "outside its rectangle"},
        MessageCase{"CopyRectSourceOutside", update(1) + header(0, 0, 2, 2, 1) + "send 0003 0002\n", 4, 3, 1, false,
                    "outside the frame buffer"},
        MessageCase{"CopyRectSourceBelowTheFrame", update(1) + header(0, 0, 2, 2, 1) + "send 0000 0002\n", 4, 3, 1, false,
                    "outside the frame buffer"},
        MessageCase{"UnknownEncoding", update(1) + header(0, 0, 1, 1, 3), 4, 3, 1, false, "Unknown rectangle encoding"},
        MessageCase{"ZlibBomb", update(1) + header(0, 0, 1, 1, 6) + "inflatebomb 100000\n", 4, 3, 1, false,
                    "ran out of space"},
        MessageCase{"ZlibNotAStream", update(1) + header(0, 0, 1, 1, 6) + "send 00000004 ffffffff\n", 4, 3, 1, false,
                    "zlib inflate returned error: -3, msg: incorrect header check\n"},
        MessageCase{"ZlibShortData", update(1) + header(0, 0, 2, 1, 6) + "deflate 01020300\n", 4, 3, 1, false, ""},
        MessageCase{"ZrleSubencoding129", update(1) + header(0, 0, 4, 3, 16) + "deflate 81\n", 4, 3, 1, false,
                    "ZRLE decoding failed (-8)"},
        MessageCase{"ZrlePaletteOf17Entries", update(1) + header(0, 0, 4, 3, 16) + "deflate 11\n", 4, 3, 1, false,
                    "ZRLE decoding failed (-8)"},
        MessageCase{"ZrleRawTilePastTheData", update(1) + header(0, 0, 4, 3, 16) + "deflate 00 010203\n", 4, 3, 1,
                    false, "expected 37 bytes, got only 4 (4x3)\nZRLE decoding failed (-3)\n"},
        MessageCase{"ZrleBomb", update(1) + header(0, 0, 4, 3, 16) + "deflate 01 010203" + std::string(2000, '0') + "\n",
                    4, 3, 1, false, "ran out of space"},
        // Where the data end inside a run tells which part was missing: the run's length at its
        // start (-7), the bytes of 255 that add to it (-8), a palette run's length byte (-11).
        MessageCase{"ZrlePlainRunWithoutItsLength", update(1) + header(0, 0, 4, 3, 16) + "deflate 80 010203\n", 4,
                    3, 1, false, "ZRLE decoding failed (-7)"},
        MessageCase{"ZrlePlainRunLengthToTheEnd", update(1) + header(0, 0, 4, 3, 16) + "deflate 80 010203 ff\n", 4,
                    3, 1, false, "ZRLE decoding failed (-8)"},
        MessageCase{"ZrlePaletteRunWithoutItsLength",
                    update(1) + header(0, 0, 4, 3, 16) + "deflate 82 010203 040506 80\n", 4, 3, 1, false,
                    "ZRLE decoding failed (-11)"},
        MessageCase{"ZrlePaletteRunLengthToTheEnd",
                    update(1) + header(0, 0, 4, 3, 16) + "deflate 82 010203 040506 80 ff\n", 4, 3, 1, false,
                    "ZRLE decoding failed (-8)"},
        MessageCase{"ZrleRunOnePixelLong",
                    update(1) + header(0, 0, 4, 3, 16) + "deflate 80 010203 0c\n" + kIncremental43, 4, 3, 1, true,
                    "possible ZRLE corruption"},
        MessageCase{"TightControlB0", update(1) + header(0, 0, 4, 3, 7) + "send b0\n", 4, 3, 1, false,
                    "Tight encoding: bad subencoding value received.\n"},
        MessageCase{"TightControlA0UsesStream2WithoutFilter",
                    update(1) + header(0, 0, 4, 1, 7) + "send a0\ntight 2 010203 040506 070809 0a0b0c\n" +
                        kIncremental43,
                    4, 3, 1, true, ""},
        MessageCase{"TightControl12ResetsStream1",
                    update(2) + header(0, 0, 4, 1, 7) + "send 10\ntight 1 010203 040506 070809 0a0b0c\n" +
                        header(0, 1, 4, 1, 7) + "send 12\ntightreset 1\ntight 1 0d0e0f 101112 131415 161718\n" +
                        kIncremental43,
                    4, 3, 1, true, ""},
        MessageCase{"TightPaletteCount0", update(1) + header(0, 0, 4, 3, 7) + "send 40 01 00 010203\n", 4, 3, 1, false,
                    "Tight encoding: error receiving palette.\n"},
        MessageCase{"TightPaletteIndexPastThePalette",
                    update(1) + header(0, 0, 11, 1, 7) + "send 40 01 02 010101 020202 030303 0001020500010200010200\n",
                    11, 3, 1, false, "past the palette"},
        MessageCase{"TightPaletteIndexEqualToTheCount",
                    update(1) + header(0, 0, 11, 1, 7) + "send 40 01 02 010101 020202 030303 0001020300010200010200\n",
                    11, 3, 1, false, "past the palette"},
        MessageCase{"TightUnknownFilter", update(1) + header(0, 0, 4, 3, 7) + "send 40 03\n", 4, 3, 1, false,
                    "Tight encoding: unknown filter code received.\n"},
        MessageCase{"TightGradientWiderThan2048", update(1) + header(0, 0, 2049, 1, 7) + "send 40 02\n", 2049, 1, 1,
                    false, "too wide"},
        MessageCase{"TightBomb", update(1) + header(0, 0, 4, 1, 7) + "send 00\ntightbomb 0 5000\n", 4, 3, 1, false,
                    "Incorrect number of scan lines after decompression.\n"},
        MessageCase{"TightNotAStream", update(1) + header(0, 0, 4, 3, 7) + "send 00 04 ffffffff\n", 4, 3, 1, false,
                    "Inflate error: incorrect header check.\n"},
        MessageCase{"TightShortData", update(1) + header(0, 0, 4, 3, 7) + "send 00\ntight 0 010203\n", 4, 3, 1, false,
                    "Incorrect number of scan lines"},
        MessageCase{"TightJpegGarbage", update(1) + header(0, 0, 4, 3, 7) + "send 90 04 00010203\n", 4, 3, 1, false,
                    "Tight Encoding: Wrong JPEG data received.\n"},
        // Its coefficients alone would take 768 MiB: refused by the size in its header.
        MessageCase{"TightProgressiveJpegClaimingAHugeSize",
                    update(1) + header(0, 0, 16, 16, 7) +
                        tightJpeg(claimingSize(progressiveJpeg(16, 16), 16384, 16384)),
                    16, 16, 1, false, "Wrong JPEG data"},
        MessageCase{"TightJpegOfAsManyScansAsTheLimit",
                    update(1) + header(0, 0, 16, 16, 7) + tightJpeg(progressiveJpegOfScans(16, 16, kMaxScans)) +
                        "expect 03 01 0000 0000 0010 0010\n",
                    16, 16, 1, true, ""},
        // Scans may repeat without end, each a pass over the whole image.
        MessageCase{"TightJpegOfOneScanPastTheLimit",
                    update(1) + header(0, 0, 16, 16, 7) + tightJpeg(progressiveJpegOfScans(16, 16, kMaxScans + 1)),
                    16, 16, 1, false, "Wrong JPEG data"},
        MessageCase{"UltraLengthZeroDrawsNothing",
                    update(1) + header(0, 0, 2, 1, 9) + "send 00000000\n" + kIncremental43, 4, 3, 1, true, ""},
        MessageCase{"UltraZeroByFive", update(1) + header(0, 0, 0, 5, 9) + "send 00000004 11000000\n", 4, 5, 1, false,
                    "ultra error: rectangle has 0 uncomressed bytes ((0w * 5h) * (32 / 8))"},
        MessageCase{"UltraShortOutputFails", update(1) + header(0, 0, 2, 1, 9) + lzo("01020300"), 4, 3, 1, false,
                    "Ultra decompressed too little (8 < 4)"},
        MessageCase{"UltraOutputPastTheBuffer", update(1) + header(0, 0, 1, 1, 9) + lzo(std::string(64, '7')), 4, 3, 1,
                    false, "ultra decompress returned error: -5"},
        MessageCase{"UltraMalformedData", update(1) + header(0, 0, 1, 1, 9) + "send 00000004 ffffffff\n", 4, 3, 1,
                    false, "ultra decompress returned error"},
        MessageCase{"UltraLengthBeyondWhatThePixelsAllow", update(1) + header(0, 0, 1, 1, 9) + "send 00100000\n", 4, 3,
                    1, false, "bytes of data for 4 bytes of pixels"},
        MessageCase{"UltraZipSizeZero", update(1) + header(2, 0, 0, 0, kUltraZip) + "send 00000004 11000000\n", 4, 3,
                    1, false, "ultrazip error: rectangle has 0 uncomressed bytes (0y + (0w * 65535)) (2 rectangles)"},
        MessageCase{"UltraZipSizeBeyondTheFrameBuffer", update(1) + header(1, 0, 2, 0, kUltraZip) + "send 00000004\n",
                    4, 3, 1, false, "exceed the frame buffer"},
        MessageCase{"UltraZipSubRectanglePastItsData",
                    update(1) + header(1, 16, 0, 0, kUltraZip) + lzo(subRect(0, 0, 2, 1, 0, "01020300")), 4, 3, 1,
                    false, "outside the frame buffer or the data"},
        MessageCase{"UltraZipSubRectangleOutsideTheFrame",
                    update(1) + header(1, 20, 0, 0, kUltraZip) + lzo(subRect(3, 0, 2, 1, 0, "01020300 04050600")),
                    4, 3, 1, false, "outside the frame buffer or the data"},
        MessageCase{"UltraZipMoreSubRectanglesThanData",
                    update(1) + header(2, 16, 0, 0, kUltraZip) + lzo(subRect(0, 0, 1, 1, 0, "01020300")), 4, 3, 1,
                    false, "sub-rectangle 2 of 2 runs past the data"},
        MessageCase{"ZywrleSubencoding129", update(1) + header(0, 0, 4, 3, 17) + "deflate 81\n", 4, 3, 1, false,
                    "ZRLE decoding failed (-8)"},
        MessageCase{"CursorBeyondTheLimit", update(1) + header(0, 0, 1000, 1000, -239), 4, 3, 1, false,
                    "Cursor of 1000x1000"},
        MessageCase{"CursorWiderThanTheLimit", update(1) + header(0, 0, 257, 1, -239), 4, 3, 1, false,
                    "Cursor of 257x1"},
        MessageCase{"CursorTallerThanTheLimit", update(1) + header(0, 0, 1, 257, -239), 4, 3, 1, false,
                    "Cursor of 1x257"},
        // The widest cursor the header can name: its area does not fit an int.
        MessageCase{"CursorOfTheLargestSides", update(1) + header(0, 0, 65535, 65535, -239), 4, 3, 1, false,
                    "Cursor of 65535x65535"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A desktop wider or larger than the client takes (eight 2560-pixel monitors side by side) ends
// the handshake as a new size beyond the caps ends a connection: with the sizes in the log.
TEST(RfbServerInit, AFrameBufferBeyondTheCapsEndsTheHandshakeWithItsSize) {
  // The two sizes reach different limits. 20480 x 1440 is about 29.5 million pixels, far fewer
  // than the second, and is too wide; 16384 x 4097 is one row more than 2^26 pixels.
  const struct {
    int width, height;
    const char* logged;
  } cases[] = {{20480, 1440, "Frame-buffer size 20480x1440 exceeds the limit"},
               {16384, 4097, "Frame-buffer size 16384x4097 exceeds the limit"}};
  for (const auto& c : cases) {
    // A session is made for each size, which also empties the log, so the text found belongs to
    // this size.
    ScriptedSession session("wait\n", c.width, c.height);
    EXPECT_FALSE(session.connected());
    EXPECT_NE(messagesLog.find(c.logged), std::string::npos) << messagesLog;
  }
}

// The resize comes as the first of two rectangles in one update. The client must ask at once for
// the full picture of the new size (incremental 0), go on with the second rectangle against the
// new frame buffer, and send its usual incremental request at the end, now for 8 x 6.
TEST(RfbFramebufferUpdate, NewFBSizeMidUpdateRequestsTheNewSizeAndGoesOn) {
  ScriptedSession session(update(2) + header(0, 0, 8, 6, -223) + "expect 03 00 0000 0000 0008 0006\n" +
                          header(7, 5, 1, 1, 0) + "send 0a0b0c00\nexpect 03 01 0000 0000 0008 0006\nwait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(session.client()->width, 8);
  // (7, 5) is the last pixel of the 8 x 6 buffer and lies outside the old 4 x 3 one, so it can be
  // drawn only if the new size was in force before the second rectangle was checked.
  EXPECT_EQ(session.pixel(7, 5), "0a0b0c00");
  // The resize does not split the update: both rectangles belong to one message with one end
  // callback.
  EXPECT_EQ(session.seen().updateEnds, 1);
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbFramebufferUpdate, SupportedMessagesWithoutBit3StopsRequestsButNotTheEndCallback) {
  // The data are 64 bytes, a bit per message type: 32 for messages to the server and 32 for those
  // to the client. The first byte, 35, is 0011 0101 in binary: bit 3, the update request, is
  // clear, while bit 5, the pointer event, is set so that the event sent below is still allowed.
  std::string noRequests = header(0, 0, 0, 0, int32_t(0xFFFE0001)) + "send 35" + std::string(126, '0') + "\n";
  // the client's next bytes are the pointer event: no update request came before it
  ScriptedSession session(update(1) + noRequests + "expect 05 00 0001 0001\nwait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(session.seen().updateEnds, 1);
  EXPECT_TRUE(SendPointerEvent(session.client(), 1, 1, 0));
  EXPECT_EQ(session.verdict(), "ok");
}

// Four messages in one script: a list of two monitors, an empty list, an xvp message (type fa,
// 250) and a cut text. Each monitor is sent as left, top, right and bottom in 32 bits, so 00000780
// 00000000 00000c80 00000400 is 1920, 0, 3200, 1024.
TEST(RfbServerMessages, MonitorListsXvpAndCutTextReachTheirCallbacks) {
  ScriptedSession session(
      "send 05 00 0002 00000000 00000000 00000780 00000438 00000780 00000000 00000c80 00000400\n"
      "send 05 00 0000\nsend fa 00 01 02\nsend 03 000000 00000005 6162006364\nwait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  ASSERT_EQ(session.seen().monitors.size(), 2u);
  // This refers into the vector that the next monitor message overwrites, so it is used up before
  // the next handle().
  const _rfbRect& second = session.seen().monitors[1];
  EXPECT_EQ(std::vector<int>({second.left, second.top, second.right, second.bottom}),
            std::vector<int>({1920, 0, 3200, 1024}));
  EXPECT_EQ(session.seen().monitors[0].bottom, 1080);
  ASSERT_TRUE(session.handle());
  // The empty list still reaches the callback, which shows as a second call and a cleared vector.
  EXPECT_EQ(session.seen().monitorCalls, 2);
  EXPECT_TRUE(session.seen().monitors.empty());
  ASSERT_TRUE(session.handle());
  // Before the xvp message nothing in the script announces type 250; receiving it is what marks it
  // as supported in both directions.
  EXPECT_TRUE(SupportsClient2Server(session.client(), 250));
  EXPECT_TRUE(SupportsServer2Client(session.client(), 250));
  ASSERT_TRUE(session.handle());
  // The length is given to the string explicitly, as a plain literal would stop at the NUL after
  // "ab".
  EXPECT_EQ(session.seen().cutText, std::string("ab\0cd", 5));
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbServerMessages, AMessageReadAheadWithTheLastOneIsWaitingAtOnce) {
  // Two bells in one write arrive together; the read for the first takes both, and the second
  // must not wait for the silent socket.
  ScriptedSession session("send 02 02\nwait\n");
  ASSERT_TRUE(session.connected());
  // Waits up to 10 seconds, given in microseconds, for the bytes to arrive, so that handling the
  // first bell does not race the server's write.
  ASSERT_GT(WaitForMessage(session.client(), 10000000), 0);
  ASSERT_TRUE(session.handle());
  // Checks that the test has reached the state it is about: one byte, the second bell, sits in the
  // client's buffer and no longer in the socket. If it did not, the zero-timeout wait below would
  // prove nothing about buffered data.
  ASSERT_EQ(session.client()->readBuffered, 1);
  EXPECT_EQ(WaitForMessage(session.client(), 0), 1);
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(session.seen().bells, 2);
  EXPECT_EQ(session.verdict(), "ok");
}

// Every pixel of the 4 x 3 frame buffer as hex, rows joined by "|".
std::string picture(ScriptedSession& s) {
  // Uses the client's current size, so it follows a resize. Pixels are parted by blanks and rows
  // by "|", with neither at the end.
  std::string all;
  for (int y = 0; y < s.client()->height; ++y) {
    for (int x = 0; x < s.client()->width; ++x) all += s.pixel(x, y) + (x + 1 < s.client()->width ? " " : "");
    if (y + 1 < s.client()->height) all += "|";
  }
  return all;
}

// A whole raw update with its closing request, so it counts as one message for handle(). The first
// byte of each pixel names its place, row in the high digit and column in the low one: 21 is row
// 2, column 1. After a later rectangle the picture thus shows where each pixel came from.
const std::string kRawFrame = update(1) + header(0, 0, 4, 3, 0) +
                              "send 00000000 01000000 02000000 03000000 10000000 11000000 12000000 13000000 "
                              "20000000 21000000 22000000 23000000\n" +
                              kIncremental43;

// Copies the 3 x 2 block at (0, 0) to (1, 1), so source and target share pixels (1, 1) and (2, 1).
// Copying rows from the top down in place would overwrite row 1 before it is read, and row 2 would
// end as 20 10 00 01 instead of 20 10 11 12.
TEST(RfbDecoders, OverlappingCopyRectMovesLikeACopyThroughABuffer) {
  ScriptedSession session(kRawFrame + update(1) + header(1, 1, 3, 2, 1) + "send 0000 0000\n" + kIncremental43 +
                          "wait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle(2));
  EXPECT_EQ(picture(session),
            "00000000 01000000 02000000 03000000|10000000 00000000 01000000 02000000|"
            "20000000 10000000 11000000 12000000");
  EXPECT_EQ(session.verdict(), "ok");
}

// Mask 06 carries a background (02) and a foreground (04). Mask 08 says that just sub-rectangles
// follow: one, at 1,0 and of size 00, which means 1 x 1. The second tile starts at x = 16, so its
// pixel 16 takes the remembered background and 17 the remembered foreground. A decoder that reset
// the colours for each tile would fail here.
TEST(RfbDecoders, HextileSubrectsOnlyTileKeepsThePreviousTilesColours) {
  // tile 1 (16 x 1) sets background and foreground, tile 2 (4 x 1) has only sub-rectangles
  ScriptedSession session(update(1) + header(0, 0, 20, 1, 5) + "send 06 0a000000 0b000000\nsend 08 01 1000\n" +
                              "expect 03 01 0000 0000 0014 0003\nwait\n",
                          20, 3);
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(session.pixel(15, 0), "0a000000");
  EXPECT_EQ(session.pixel(16, 0), "0a000000");
  EXPECT_EQ(session.pixel(17, 0), "0b000000");
  EXPECT_EQ(session.verdict(), "ok");
}

// RRE gives a sub-rectangle's position and size in 16 bits each, CoRRE in 8. The RRE rectangle
// paints 01 everywhere and 02 on two pixels of row 1; the CoRRE one then covers the first two
// pixels of row 0 with 03 and 04. Both are in one update, so the order of drawing shows.
TEST(RfbDecoders, RreAndCoRreFillTheirSubRectangles) {
  ScriptedSession session(update(2) + header(0, 0, 4, 3, 2) + "send 00000001 01000000 02000000 0001 0001 0002 0001\n" +
                          header(0, 0, 2, 1, 4) + "send 00000001 03000000 04000000 01 00 01 01\n" + kIncremental43 +
                          "wait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(picture(session),
            "03000000 04000000 01000000 01000000|01000000 02000000 02000000 01000000|"
            "01000000 01000000 01000000 01000000");
  EXPECT_EQ(session.verdict(), "ok");
}

// Both rectangles inflate through the same zlib state, so the second one's data have no stream
// header of their own and refer to the first one's history. A decoder with a separate stream for
// ZRLE would fail on the second rectangle.
TEST(RfbDecoders, ZlibThenZrleContinueOneStream) {
  ScriptedSession session(update(2) + header(0, 0, 4, 1, 6) + "deflate 01020300 04050600 07080900 0a0b0c00\n" +
                          header(0, 1, 4, 2, 16) +
                          // palette RLE of 2: colour 0 for 5 pixels, then colour 1 once, then 2 of colour 0
                          "deflate 82 111111 222222 80 04 01 80 01\n" + kIncremental43 + "wait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  // ZRLE sends three bytes a pixel here, and the fourth comes out as 00. A run length is its byte
  // plus one: 80 04 is five pixels of colour 0, 01 is a single pixel of colour 1, and 80 01 is two
  // of colour 0, together the eight pixels of 4 x 2.
  EXPECT_EQ(picture(session),
            "01020300 04050600 07080900 0a0b0c00|11111100 11111100 11111100 11111100|"
            "11111100 22222200 11111100 11111100");
  // Decoding a ZRLE rectangle leaves the client's quality at 9, which the ZYWRLE test below relies
  // on.
  EXPECT_EQ(session.client()->qualityLevel, 9);
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbDecoders, ZrleEdgeTileOfThreeBy64AndPackedPalette) {
  // 67 x 64: a 64 x 64 solid tile, then the 3 x 64 edge tile as a packed palette of 2 (1 bit a pixel)
  std::string rows;
  // Each row of a packed tile starts on a new byte, so three 1-bit pixels take a whole one. a0
  // begins with bits 1, 0, 1 and 40 with 0, 1, 0, so the two colours swap places from row to row.
  // A decoder that packed the rows without padding would go wrong from row 1 on.
  for (int y = 0; y < 64; ++y) rows += y % 2 ? " 40" : " a0";
  ScriptedSession session(update(1) + header(0, 0, 67, 64, 16) + "deflate 01 050505 02 060606 070707" + rows + "\n" +
                              "expect 03 01 0000 0000 0043 0040\nwait\n",
                          67, 64);
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  EXPECT_EQ(session.pixel(63, 63), "05050500");
  EXPECT_EQ(session.pixel(64, 0), "07070700");
  EXPECT_EQ(session.pixel(65, 0), "06060600");
  EXPECT_EQ(session.pixel(66, 0), "07070700");
  EXPECT_EQ(session.pixel(65, 1), "07070700");
  EXPECT_EQ(session.verdict(), "ok");
}

// The short-output line is written without a line end of its own: it is the whole log.
TEST(RfbDecoders, UltraShortOutputLineEndsWithoutALineEnd) {
  // The four bytes are one pixel, but 2 x 1 needs eight, which is where the 8 and the 4 of the
  // message come from.
  ScriptedSession session(update(1) + header(0, 0, 2, 1, 9) + lzo("01020300") + "wait\n");
  ASSERT_TRUE(session.connected());
  EXPECT_FALSE(session.handle());
  EXPECT_EQ(messagesLog, "Ultra decompressed too little (8 < 4)");
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbDecoders, UltraAndUltraZipDrawTheirPixelsAndReportEachSubRectangle) {
  // Ultra 2 x 1 at (1, 0); UltraZip of three sub-rectangles: raw (0, 1), a Hextile header that is
  // skipped, raw 2 x 1 at (2, 2).
  const std::string zipped = subRect(0, 1, 1, 1, 0, "a1a2a300") + subRect(1, 1, 1, 1, 5) +
                             subRect(2, 2, 2, 1, 0, "b1b2b300 c1c2c300");
  // The UltraZip header's 48 is the unpacked size of the three parts: 12 + 4 for the first, 12 for
  // the skipped header and 12 + 8 for the last. The raw frame drawn first shows which pixels
  // stayed untouched, such as 11 at (1, 1), where the skipped part would have drawn.
  ScriptedSession session(kRawFrame + update(2) + header(1, 0, 2, 1, 9) + lzo("11121300 14151600") +
                          header(3, 48, 0, 0, kUltraZip) + lzo(zipped) + kIncremental43 + "wait\n");
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle(2));
  EXPECT_EQ(picture(session),
            "00000000 11121300 14151600 03000000|a1a2a300 11000000 12000000 13000000|"
            "20000000 21000000 b1b2b300 c1c2c300");
  EXPECT_EQ(session.seen().updates, 1 + 3) << "the raw frame, Ultra and the two raw sub-rectangles";
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbDecoders, ZywrleRawTilesCarryWaveletsUntilAZrleRectangleSetsQuality9) {
  // Quality 5: level 2. The 16 three-byte pixels of the nested raw tile are the coefficients in
  // band order; the 14th is the vertical detail of the second level (Y -4), the last the average
  // (Y 10). Rows 0-1 come out as Y 6, rows 2-3 as Y 10: G = Y + 128, and R = B = G.
  std::string coefficients;
  // Each coefficient is three bytes with Y in the middle one as a signed byte: fc is -4 and 0a is
  // 10. The other coefficients are 0, so both the colour parts and the finest details vanish.
  for (int i = 0; i < 16; ++i) coefficients += i == 13 ? " 00fc00" : i == 15 ? " 000a00" : " 000000";
  std::string edge;
  for (int i = 0; i < 12; ++i) edge += " 112233";
  // The first rectangle's data start with two subencoding bytes: the outer 00 marks a raw tile
  // holding wavelets, and the second opens the nested tile with the coefficients. Once the quality
  // is 9 a raw tile has no nested one, so the last rectangle has a single 00 before its pixel.
  // Reading it the other way would take 77 for a subencoding.
  ScriptedSession session(update(4) + header(0, 0, 4, 4, 17) + "deflate 00 00" + coefficients + "\n" +
                              // 3 wide: no whole 4 x 4 block, the tile stays as decoded
                              header(4, 0, 3, 4, 17) + "deflate 00 00" + edge + "\n" +
                              header(7, 0, 1, 1, 16) + "deflate 01 445566\n" +
                              // after ZRLE the raw tile is plain
                              header(7, 1, 1, 1, 17) + "deflate 00 778899\n" +
                              "expect 03 01 0000 0000 0008 0004\nwait\n",
                          8, 4);
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle());
  // Y 6 gives 6 + 128 = 134, which is 86 in hex, and Y 10 gives 138, which is 8a.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(session.pixel(x, y), y < 2 ? "86868600" : "8a8a8a00") << x << "," << y;
  }
  EXPECT_EQ(session.pixel(4, 0), "11223300");
  EXPECT_EQ(session.pixel(6, 3), "11223300");
  EXPECT_EQ(session.pixel(7, 0), "44556600");
  EXPECT_EQ(session.pixel(7, 1), "77889900");
  EXPECT_EQ(session.client()->qualityLevel, 9);
  EXPECT_EQ(session.verdict(), "ok");
}

// Builds its client by hand because the script is read from a file and no callback is to be
// recorded. One stream carries six messages, so a decoder that reads a byte too many or too few
// makes a later message fail, even if its own picture looks right.
TEST(RfbServerMessages, EveryEncodingInOneStreamStaysInStep) {
  // the scenario is also the message loop's fuzz seed
  RfbScriptServer server("every_encoding.rfb");
  messagesLog.clear();
  rfbClientLog = messagesCaptureLog;
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(rfb_test::connectTo(client, server));
  for (int message = 0; message < 6; ++message) EXPECT_TRUE(handleVncServerMessage(client)) << message << messagesLog;
  // The whole log must be empty, handshake included, so a mere warning fails the test as well.
  EXPECT_EQ(messagesLog, "");
  rfb_test::freeTestClient(client);
  rfbClientLog = rfbDefaultClientLog;
  EXPECT_EQ(server.verdict(), "ok");
}

// Less than 12 bytes of unpacked pixel data travel as they are, without a length or zlib; from 12
// bytes on they are compressed. The index rows of 11 and 12 pixels lie on either side of that
// edge. In a two-colour palette each pixel is one bit and each row starts a new byte, so 4 x 3
// pixels take the three bytes 90 60 f0.
TEST(RfbTight, FillPaletteAndShortDataComeOutPixelExact) {
  // fill; a two-colour palette (count byte 1) of 3 bytes uncompressed; 11 index bytes uncompressed;
  // 12 index bytes with a compact length and zlib data
  ScriptedSession session(update(4) + header(0, 0, 12, 3, 7) + "send 80 102030\n" + header(0, 0, 4, 3, 7) +
                              "send 40 01 01 aaaaaa bbbbbb 90 60 f0\n" + header(0, 1, 11, 1, 7) +
                              "send 60 01 02 010101 020202 030303 0001020100010200010200\n" + header(0, 2, 12, 1, 7) +
                              "send 60 01 02 010101 020202 030303\ntight 0 020202020202020202020202\n" +
                              "expect 03 01 0000 0000 000c 0003\nwait\n",
                          12, 3);
  ASSERT_TRUE(session.connected());
  ASSERT_TRUE(session.handle()) << messagesLog;
  // The rectangles overlap on purpose. The first fills all 12 x 3 pixels, and the later ones are
  // narrower on rows 0 and 1, so column 11 there must keep the fill colour.
  EXPECT_EQ(session.pixel(11, 0), "10203000");
  EXPECT_EQ(session.pixel(0, 0), "bbbbbb00");  // 0x90: bits 1, 0, 0, 1
  EXPECT_EQ(session.pixel(1, 0), "aaaaaa00");
  EXPECT_EQ(session.pixel(3, 0), "bbbbbb00");
  EXPECT_EQ(session.pixel(1, 1), "02020200");
  EXPECT_EQ(session.pixel(3, 1), "02020200");
  EXPECT_EQ(session.pixel(11, 1), "10203000");
  EXPECT_EQ(session.pixel(5, 2), "03030300");
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbTight, EachOfTheFourStreamsKeepsItsOwnHistory) {
  // Each stream sends one row, then the same bytes again for another row, which zlib sends as a
  // reference back into that stream's own history; the last one on stream 3 starts it anew and
  // uses the gradient filter.
  const char* const colours[4] = {"111111", "222222", "333333", "444444"};
  // Eight rectangles: one on each stream, the restarted stream 3, and a second one on each of
  // streams 2, 1 and 0. A row is four pixels of three bytes, 12 bytes, which is just enough to be
  // sent through zlib.
  std::string body = update(8);
  for (int stream = 0; stream < 4; ++stream) {
    char control[16];
    snprintf(control, sizeof control, "send %02x\n", stream << 4);
    body += header(0, stream, 4, 1, 7) + control + "tight " + std::to_string(stream) + " " +
            std::string(colours[stream]) + colours[stream] + colours[stream] + colours[stream] + "\n";
  }
  // Control 78 is 0111 1000 in binary: the low half's bit 3 resets stream 3, and the high half
  // selects stream 3 with an explicit filter byte, here 02 for gradient. The script restarts its
  // own compressor first, so both ends begin a new stream together.
  body += header(0, 0, 4, 1, 7) + "tightreset 3\nsend 78 02\ntight 3 010203 010101 010101 010101\n";
  // The second pass runs the streams backwards and writes to row 3 - stream, so rows 1 to 3 each
  // get a colour other than the one they had: row 1 changes from 222222 to 333333. If a second
  // rectangle were not drawn, the old colour would show.
  for (int stream = 2; stream >= 0; --stream) {
    char control[16];
    snprintf(control, sizeof control, "send %02x\n", stream << 4);
    body += header(0, 3 - stream, 4, 1, 7) + control + "tight " + std::to_string(stream) + " " +
            std::string(colours[stream]) + colours[stream] + colours[stream] + colours[stream] + "\n";
  }
  ScriptedSession session(body + "expect 03 01 0000 0000 0004 0004\nwait\n", 4, 4);
  ASSERT_TRUE(session.connected());
  // The decoder counts into this tally, which it finds through the client data, so it is
  // registered before the message is handled and has to live until then.
  RfbTightTally tally;
  rfbClientSetClientData(session.client(), const_cast<char*>(&rfbTightTallyTag), &tally);
  ASSERT_TRUE(session.handle()) << messagesLog;
  // With no row above and nothing to the left, the first pixel is sent as it is. Each further
  // pixel adds its difference to the one before: 010203, 020304, 030405, 040506.
  EXPECT_EQ(session.pixel(0, 0), "01020300");
  EXPECT_EQ(session.pixel(3, 0), "04050600");
  for (int row = 1; row < 4; ++row) {
    EXPECT_EQ(session.pixel(0, row), std::string(colours[3 - row]) + "00") << row;
    EXPECT_EQ(session.pixel(3, row), std::string(colours[3 - row]) + "00") << row;
  }
  // Resetting stream 3 does not reset its count: both uses are counted, as for the other streams.
  // The seven copied rectangles and the gradient one together make up the eight sent.
  for (int stream = 0; stream < 4; ++stream) EXPECT_EQ(tally.stream[stream], 2) << stream;
  EXPECT_EQ(tally.copy, 7);
  EXPECT_EQ(tally.gradient, 1);
  EXPECT_EQ(session.verdict(), "ok");
}

TEST(RfbTight, CompactLengthOfThreeBytesAndGradient) {
  // 0x80 0x80 0x01 is 16384: the JPEG data of that length are read whole before they are refused
  std::string jpegLength = "send 90 808001\nrepeat 16384 00\n";
  // Control 90 announces JPEG. The length is seven bits of 0, seven bits of 0 and then 1 << 14, so
  // a reader that stopped after two bytes would see 0.
  ScriptedSession session(update(1) + header(0, 0, 4, 3, 7) + jpegLength + "wait\n");
  ASSERT_TRUE(session.connected());
  EXPECT_FALSE(session.handle());
  EXPECT_NE(messagesLog.find("Wrong JPEG data"), std::string::npos) << messagesLog;
  EXPECT_EQ(session.verdict(), "ok");  // all 16384 bytes were read

  // gradient: a constant difference adds up along the row
  ScriptedSession gradient(update(1) + header(0, 0, 4, 1, 7) + "send 40 02\ntight 0 010203 010101 010101 010101\n" +
                           kIncremental43 + "wait\n");
  ASSERT_TRUE(gradient.connected());
  ASSERT_TRUE(gradient.handle()) << messagesLog;
  EXPECT_EQ(gradient.pixel(0, 0), "01020300");
  EXPECT_EQ(gradient.pixel(3, 0), "04050600");
  EXPECT_EQ(gradient.verdict(), "ok");
}

}  // namespace
