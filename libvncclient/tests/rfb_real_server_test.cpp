// The client against real servers (x11vnc on Xvfb, TigerVNC's Xvnc): each encoding forced in
// turn must give a frame buffer equal, pixel for pixel, to the pattern on the server's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "RfbDecoders.h"
#include "support/RfbRealServer.h"
#include "support/RfbScriptServer.h"
#include "rfb_library_screen.h"

using namespace vncclient;

namespace {

// An 8 x 8 tile without symmetry, bits least significant first as XBM stores them.
const uint8_t kRealTile[8] = {0x01, 0x03, 0x07, 0x0f, 0x81, 0x42, 0x24, 0xf0};
const uint8_t kRealFore[3] = {0xc8, 0x1e, 0x0a}, kRealBack[3] = {0x14, 0x64, 0xb4};

bool realPaintPattern(const rfb_test::RfbRealServer& server, const std::string& folder) {
  std::string path = folder + "/tile.xbm";
  std::ofstream xbm(path);
  xbm << "#define tile_width 8\n#define tile_height 8\nstatic unsigned char tile_bits[] = {\n";
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    snprintf(hex, sizeof hex, "0x%02x", kRealTile[i]);
    xbm << (i ? ", " : "") << hex;
  }
  xbm << "};\n";
  xbm.close();
  return server.runOnDisplay("xsetroot -bitmap " + path + " -fg '#c81e0a' -bg '#1464b4'") == 0;
}

int realMismatches(const rfbClient* client) {
  int wrong = 0;
  for (int y = 0; y < client->height; ++y) {
    for (int x = 0; x < client->width; ++x) {
      const uint8_t* colour = (kRealTile[y % 8] >> (x % 8)) & 1 ? kRealFore : kRealBack;
      const uint8_t* p = client->frameBuffer + (y * client->width + x) * 4;
      wrong += memcmp(p, colour, 3) != 0;
    }
  }
  return wrong;
}

// Handles messages until no pixel is wrong or 20 s pass; the wrong pixels left, -1 when a message
// failed.
int realSettle(rfbClient* client, const std::function<int()>& wrongPixels) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int wrong = wrongPixels();
  while (wrong > 0 && std::chrono::steady_clock::now() < end) {
    int ready = WaitForMessage(client, 100000);
    if (ready < 0) break;
    if (ready > 0 && !handleVncServerMessage(client)) return -1;
    wrong = wrongPixels();
  }
  return wrong;
}

// Connects to the server, with only the encodings given when there are some.
bool realConnect(rfbClient* client, const rfb_test::RfbRealServer& server, const char* encodings = nullptr) {
  std::string address = server.socketPath(), wanted = encodings ? encodings : "";
  char program[] = "quvenal", option[] = "-encodings";
  std::vector<char*> argv = {program};
  if (encodings) argv.insert(argv.end(), {option, &wanted[0]});
  argv.push_back(&address[0]);
  int argc = int(argv.size());
  return rfbInitClient(client, &argc, argv.data()) != rfbFalse;
}

class RfbRealServerEncoding : public ::testing::TestWithParam<const char*> {};

TEST_P(RfbRealServerEncoding, FrameBufferEqualsTheServersScreen) {
  rfb_test::RfbRealServer server(64, 48);
  ASSERT_TRUE(server.ready());
  std::string folder = server.socketPath().substr(0, server.socketPath().rfind('/'));
  ASSERT_TRUE(realPaintPattern(server, folder));
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(realConnect(client, server, GetParam()));
  EXPECT_EQ(client->width, 64);
  EXPECT_EQ(realSettle(client, [client] { return realMismatches(client); }), 0) << GetParam();
  rfb_test::freeTestClient(client);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RfbRealServerEncoding,
                         ::testing::Values("raw", "copyrect raw", "rre", "corre", "hextile", "zlib", "tight", "zrle"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find(' '));
                         });

TEST(RfbRealServerAuthentication, TheRightPasswordConnectsAndAWrongOneFails) {
  rfb_test::RfbRealServer server(32, 16, "secret12");
  ASSERT_TRUE(server.ready());
  for (const char* password : {"secret12", "secret1"}) {
    rfbClient* client = rfb_test::newTestClient(password);
    EXPECT_EQ(realConnect(client, server), strcmp(password, "secret12") == 0) << password;
    rfb_test::freeTestClient(client);
  }
}

int libraryMismatches(const rfbClient* client, int pattern = 0) {
  int wrong = 0;
  for (int y = 0; y < client->height; ++y) {
    for (int x = 0; x < client->width; ++x) {
      const uint32_t colour = rfb_test::libraryPixel(x, y, client->width, client->height, pattern);
      const uint8_t expected[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
      wrong += memcmp(client->frameBuffer + (y * client->width + x) * 4, expected, 3) != 0;
    }
  }
  return wrong;
}

// libvncserver's encoders, each forced in turn on a screen that takes each of their paths (Tight
// without JPEG: fill, mono, palette, gradient and basic): the frame buffer equals the screen.
class RfbLibraryServerEncoding : public ::testing::TestWithParam<const char*> {};

TEST_P(RfbLibraryServerEncoding, FrameBufferEqualsTheServersScreen) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Library{}, 160, 100);
  ASSERT_TRUE(server.ready());
  rfbClient* client = rfb_test::newTestClient();
  client->jpegEnabled = rfbFalse;
  ASSERT_TRUE(realConnect(client, server, GetParam()));
  EXPECT_EQ(client->width, 160);
  EXPECT_EQ(realSettle(client, [client] { return libraryMismatches(client); }), 0) << GetParam();
  rfb_test::freeTestClient(client);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RfbLibraryServerEncoding,
                         ::testing::Values("raw", "copyrect raw", "rre", "corre", "hextile", "zlib", "tight", "ultra",
                                           "zrle"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find(' '));
                         });

// The peak signal-to-noise ratio of the frame buffer against the pattern, in dB, over red,
// green and blue; infinite when they are equal.
double libraryPsnr(const rfbClient* client, int pattern) {
  double squares = 0;
  for (int y = 0; y < client->height; ++y) {
    for (int x = 0; x < client->width; ++x) {
      const uint32_t colour = rfb_test::libraryPixel(x, y, client->width, client->height, pattern);
      const uint8_t* p = client->frameBuffer + (y * client->width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        const double d = double(p[c]) - double(uint8_t(colour >> (16 - 8 * c)));
        squares += d * d;
      }
    }
  }
  const double mean = squares / (3.0 * client->width * client->height);
  return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

// Each way libvncserver's Tight encoder can send a rectangle, forced by a screen that leaves it
// no other: the rectangles arrive as that kind, through the zlib stream the encoder keeps for it,
// and the frame buffer equals the screen (JPEG: within a bound on the error). The encoder has no
// gradient filter and so never uses the fourth stream; a smooth screen without JPEG comes as
// copied pixels. The scripted server's tests take those paths.
struct TightPath {
  const char* name;
  const char* pattern;
  bool jpeg;
  int RfbTightTally::*kind;
  int stream;  // -1: no zlib stream
};

const double kTightJpegMinPsnr = 30;

class RfbLibraryServerTight : public ::testing::TestWithParam<TightPath> {};

TEST_P(RfbLibraryServerTight, EachPathArrivesAsItsKind) {
  const TightPath& path = GetParam();
  const int pattern = rfb_test::libraryPattern(path.pattern);
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Library{path.pattern}, 160, 100);
  ASSERT_TRUE(server.ready());
  rfbClient* client = rfb_test::newTestClient();
  RfbTightTally tally;
  rfbClientSetClientData(client, const_cast<char*>(&rfbTightTallyTag), &tally);
  client->jpegEnabled = path.jpeg ? rfbTrue : rfbFalse;
  ASSERT_TRUE(realConnect(client, server, "tight"));
  if (path.jpeg) {
    EXPECT_EQ(realSettle(client, [&] { return libraryPsnr(client, pattern) < kTightJpegMinPsnr; }), 0)
        << libraryPsnr(client, pattern) << " dB";
  } else {
    EXPECT_EQ(realSettle(client, [&] { return libraryMismatches(client, pattern); }), 0);
  }
  EXPECT_GT(tally.*path.kind, 0);
  for (int stream = 0; stream < 4; ++stream) {
    if (stream == path.stream) {
      EXPECT_GT(tally.stream[stream], 0);
    } else {
      EXPECT_EQ(tally.stream[stream], 0) << "stream " << stream;
    }
  }
  rfb_test::freeTestClient(client);
}

INSTANTIATE_TEST_SUITE_P(Paths, RfbLibraryServerTight,
                         ::testing::Values(TightPath{"Fill", "field", false, &RfbTightTally::fill, -1},
                                           TightPath{"Mono", "squares", false, &RfbTightTally::mono, 1},
                                           TightPath{"Palette", "stripes", false, &RfbTightTally::palette, 2},
                                           TightPath{"Copy", "noise", false, &RfbTightTally::copy, 0},
                                           TightPath{"Jpeg", "gradient", true, &RfbTightTally::jpeg, -1}),
                         [](const ::testing::TestParamInfo<TightPath>& info) { return std::string(info.param.name); });

// What the client's callbacks saw, kept as the record's client data.
struct RfbReceived {
  int bells = 0;
  std::vector<std::string> cutTexts;
};
const char kReceivedTag = 0;

RfbReceived& realReceived(rfbClient* client) {
  return *static_cast<RfbReceived*>(rfbClientGetClientData(client, const_cast<char*>(&kReceivedTag)));
}

void realListen(rfbClient* client, RfbReceived* received) {
  rfbClientSetClientData(client, const_cast<char*>(&kReceivedTag), received);
  client->bell = [](rfbClient* c) { ++realReceived(c).bells; };
  client->gotXCutText = [](rfbClient* c, const char* text, int length) {
    realReceived(c).cutTexts.emplace_back(text, size_t(length));
  };
}

std::string realHex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char b : bytes) {
    snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// Cut text is Latin-1: the edges of its range, a NUL inside, nothing at all and more than 64 KiB.
std::vector<std::string> realLatin1Edges() {
  std::string every;
  for (int i = 0; i < 70000; ++i) every += char(1 + i % 255);
  return {"", "\xE4", "\xA0\xFF", "\x80\x9F", "\x7F\x01\t\r\n", std::string("ab\0cd", 5), every};
}

TEST(RfbLibraryServerMessages, BellAndCutTextArriveFromTheServer) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Library{}, 32, 20);
  ASSERT_TRUE(server.ready());
  rfbClient* client = rfb_test::newTestClient();
  RfbReceived received;
  realListen(client, &received);
  ASSERT_TRUE(realConnect(client, server, "raw"));
  const std::vector<std::string> texts = realLatin1Edges();
  for (const std::string& text : texts) ASSERT_TRUE(server.command("cut " + realHex(text)));
  ASSERT_TRUE(server.command("bell"));
  EXPECT_EQ(realSettle(client, [&] { return received.bells == 0; }), 0);
  EXPECT_EQ(received.bells, 1);
  EXPECT_EQ(received.cutTexts, texts);
  rfb_test::freeTestClient(client);
}

TEST(RfbLibraryServerMessages, CutTextArrivesAtTheServer) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Library{}, 32, 20);
  ASSERT_TRUE(server.ready());
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(realConnect(client, server, "raw"));
  std::string expected;
  for (const std::string& text : realLatin1Edges()) {
    ASSERT_TRUE(SendClientCutText(client, text.data(), int(text.size())));
    expected += "cut " + realHex(text) + "\n";
  }
  EXPECT_EQ(realSettle(client, [&] { return server.output() != expected; }), 0);
  EXPECT_EQ(server.output(), expected);
  rfb_test::freeTestClient(client);
}

// TigerVNC's Xvnc offers VeNCrypt (19) before VNC authentication (2) unless told otherwise: the
// client passes over what it does not speak, authenticates, sees the pattern, and a resize
// through xrandr arrives as a frame buffer of the new size that again equals the screen.
class RfbXvncServer : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RfbXvncServer, VncAuthenticationIsTakenAndAResizeArrivesAsANewFrameBuffer) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Xvnc{GetParam()}, 64, 48, "secret12");
  ASSERT_TRUE(server.ready());
  std::string folder = server.socketPath().substr(0, server.socketPath().rfind('/'));
  ASSERT_TRUE(realPaintPattern(server, folder));
  rfbClient* client = rfb_test::newTestClient("secret12");
  ASSERT_TRUE(realConnect(client, server, "zrle"));
  EXPECT_EQ(client->width, 64);
  EXPECT_EQ(realSettle(client, [client] { return realMismatches(client); }), 0);
  // The password decided: VNC authentication was taken.
  rfbClient* refused = rfb_test::newTestClient("secret13");
  EXPECT_FALSE(realConnect(refused, server));
  EXPECT_TRUE(refused->passwordRefused);
  rfb_test::freeTestClient(refused);

  ASSERT_EQ(server.runOnDisplay("xrandr --fb 96x64"), 0);
  // Each pixel of a picture of the old size counts as wrong.
  EXPECT_EQ(realSettle(client, [client] {
              return client->width == 96 && client->height == 64 ? realMismatches(client) : 96 * 64;
            }), 0);
  rfb_test::freeTestClient(client);
}

// Xvnc keeps the X clipboard in UTF-8 and the wire in Latin-1: text from the client becomes the
// CLIPBOARD selection, and a selection set on the display arrives as cut text, a character
// beyond Latin-1 as "?".
TEST(RfbXvncClipboard, CutTextCrossesBothWays) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::Xvnc{{"-SecurityTypes", "VncAuth"}}, 32, 16, "secret12");
  ASSERT_TRUE(server.ready());
  const std::string clipFile = server.socketPath().substr(0, server.socketPath().rfind('/')) + "/clip";
  rfbClient* client = rfb_test::newTestClient("secret12");
  RfbReceived received;
  realListen(client, &received);
  ASSERT_TRUE(realConnect(client, server, "raw"));

  const std::string latin1 = "gr\xFC\xDF \xA0\xFF\x7F", utf8 = "gr\xC3\xBC\xC3\x9F \xC2\xA0\xC3\xBF\x7F";
  ASSERT_TRUE(SendClientCutText(client, latin1.data(), int(latin1.size())));
  std::string clipboard;
  EXPECT_EQ(realSettle(client, [&] {
              server.runOnDisplay("xclip -o -selection clipboard > " + clipFile + " 2>/dev/null");
              std::ifstream file(clipFile, std::ios::binary);
              clipboard.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
              return clipboard != utf8;
            }), 0);
  EXPECT_EQ(clipboard, utf8);

  std::ofstream(clipFile, std::ios::binary) << "caf\xC3\xA9 \xE2\x82\xAC";
  ASSERT_EQ(server.runOnDisplay("xclip -i -selection clipboard " + clipFile + " 2>/dev/null"), 0);
  EXPECT_EQ(realSettle(client, [&] { return received.cutTexts.empty(); }), 0);
  ASSERT_FALSE(received.cutTexts.empty());
  EXPECT_EQ(received.cutTexts.back(), "caf\xE9 ?");
  rfb_test::freeTestClient(client);
}

// x11vnc as the remote host starts it follows every size its display takes through RandR with a
// new frame buffer: smaller, larger, the smallest Xvnc allows, odd sizes and a burst of changes
// whose last one stands, each in the viewer's own encodings, and the picture again equals the
// screen after each.
TEST(RfbX11vncResize, EverySizeTheDisplayTakesArrivesAsAFrameBufferThatEqualsTheScreen) {
  rfb_test::RfbRealServer server(rfb_test::RfbRealServer::ResizableX11vnc{}, 640, 480);
  ASSERT_TRUE(server.ready());
  std::string folder = server.socketPath().substr(0, server.socketPath().rfind('/'));
  ASSERT_TRUE(realPaintPattern(server, folder));
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(realConnect(client, server));
  ASSERT_EQ(realSettle(client, [client] { return realMismatches(client); }), 0);
  struct Step {
    std::vector<std::string> commands;
    int width, height;
  };
  // With its output off the display takes any size; "-s" picks one of Xvnc's modes.
  const std::string on = "xrandr --output VNC-0 --mode 1024x768 --fb 1024x768";
  const std::vector<Step> steps = {
      {{"xrandr -s 800x600"}, 800, 600},
      {{"xrandr --output VNC-0 --off --fb 32x32"}, 32, 32},
      {{"xrandr --fb 1921x1203"}, 1921, 1203},
      {{"xrandr --fb 333x77"}, 333, 77},
      {{on, "xrandr -s 640x480", "xrandr -s 1280x720", "xrandr --output VNC-0 --off --fb 97x1000"}, 97, 1000},
      {{on}, 1024, 768}};
  for (const Step& step : steps) {
    for (const std::string& command : step.commands) ASSERT_EQ(server.runOnDisplay(command), 0) << command;
    EXPECT_EQ(realSettle(client, [&] {
                return client->width == step.width && client->height == step.height ? realMismatches(client)
                                                                                     : step.width * step.height;
              }), 0) << step.commands.back() << ": " << client->width << "x" << client->height;
  }
  rfb_test::freeTestClient(client);
}

INSTANTIATE_TEST_SUITE_P(SecurityTypes, RfbXvncServer,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-SecurityTypes", "VncAuth"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                           return info.param.empty() ? std::string("Default") : info.param.back();
                         });

}  // namespace
