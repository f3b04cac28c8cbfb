// What the RFB client's benchmarks decode: synthetic 1920 x 1080 screens (text on white, a
// photograph-like picture, both mixed), recorded as libvncserver serves them in each encoding,
// and a loopback server that replays a recording to every client that connects.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace rfb_bench {

const int kWidth = 1920;
const int kHeight = 1080;
// Full-screen updates in each recording.
const int kUpdates = 4;

struct Screen {
  std::string name;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
};
// 0 text, 1 photo, 2 mixed.
const Screen& screen(int n);
const int kScreens = 3;

struct Encoding {
  const char* name;
  int32_t number;
};
// Tight with JPEG as the viewer asks for it (compression 3, quality 5), ZRLE, zlib, Hextile, Raw
// and ZYWRLE (quality 5).
extern const Encoding kEncodings[];
const int kEncodingCount = 6;

// Everything libvncserver writes to a client that takes security None, the viewer's pixel
// format (32 bits, red in the lowest byte) and the encoding, and asks for the whole screen
// kUpdates times; made once per screen and encoding.
const std::vector<uint8_t>& recording(int screen, int encoding);

// Plays the bytes to every client that connects on a loopback port, then ends the stream (or,
// held, keeps it open and silent); what the client writes is read and dropped.
class ReplayServer {
 public:
  explicit ReplayServer(const std::vector<uint8_t>& bytes, bool hold = false);
  ~ReplayServer();
  ReplayServer(const ReplayServer&) = delete;
  ReplayServer& operator=(const ReplayServer&) = delete;
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve();

  const std::vector<uint8_t>& bytes_;
  bool hold_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace rfb_bench
