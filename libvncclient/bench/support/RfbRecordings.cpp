#include "support/RfbRecordings.h"

extern "C" {
#include <rfb/rfb.h>
#include <rfb/rfbregion.h>
}

#include <arpa/inet.h>
#include <cmath>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace rfb_bench {

const Encoding kEncodings[] = {{"tight+jpeg", rfbEncodingTight},
                               {"zrle", rfbEncodingZRLE},
                               {"zlib", rfbEncodingZlib},
                               {"hextile", rfbEncodingHextile},
                               {"raw", rfbEncodingRaw},
                               {"zywrle", rfbEncodingZYWRLE}};

namespace {

// A fixed pseudo-random sequence, so that every run sees the same screens.
struct Sequence {
  uint32_t state = 12345;
  uint32_t next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// Dark glyphs of 8 x 14 pixels on white, in lines 20 pixels apart, words of 2 to 9 glyphs.
void paintText(std::vector<uint32_t>& pixels, int x0, int x1) {
  Sequence random;
  std::vector<uint16_t> glyphs(64 * 14);
  for (uint16_t& row : glyphs) row = uint16_t(random.next() & random.next() & 0xFF);
  for (int y = 0; y < kHeight; ++y)
    for (int x = x0; x < x1; ++x) pixels[size_t(y) * kWidth + x] = 0xFFFFFF;
  for (int line = 8; line + 14 < kHeight; line += 20) {
    int x = x0 + 16;
    while (x + 8 < x1 - 16) {
      int word = 2 + int(random.next() % 8);
      uint32_t ink = random.next() % 10 == 0 ? 0x1A4DB3 : 0x202020;
      for (int g = 0; g < word && x + 8 < x1 - 16; ++g, x += 8) {
        const uint16_t* glyph = &glyphs[(random.next() % 64) * 14];
        for (int gy = 0; gy < 14; ++gy)
          for (int gx = 0; gx < 8; ++gx)
            if (glyph[gy] >> gx & 1) pixels[size_t(line + gy) * kWidth + x + gx] = ink;
      }
      x += 8;
    }
  }
}

// Smooth colour fields with a little grain, as a photograph has.
void paintPhoto(std::vector<uint32_t>& pixels, int x0, int x1) {
  Sequence random;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = x0; x < x1; ++x) {
      auto channel = [&](double a, double b, double phase) {
        int grain = int(random.next() % 9) - 4;
        int v = int(128 + 90 * std::sin(x / a + phase) * std::cos(y / b - phase)) + grain;
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      pixels[size_t(y) * kWidth + x] = channel(97, 53, 0.3) << 16 | channel(131, 71, 1.1) << 8 | channel(61, 89, 2.0);
    }
  }
}

Screen makeScreen(int n) {
  Screen made{n == 0 ? "text" : n == 1 ? "photo" : "mixed", std::vector<uint32_t>(size_t(kWidth) * kHeight)};
  if (n == 0) paintText(made.pixels, 0, kWidth);
  if (n == 1) paintPhoto(made.pixels, 0, kWidth);
  if (n == 2) {
    paintText(made.pixels, 0, kWidth / 2);
    paintPhoto(made.pixels, kWidth / 2, kWidth);
  }
  return made;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The client's side of the handshake, its pixel format and its encodings, all at once.
std::vector<uint8_t> clientAnswers(const Encoding& encoding) {
  std::vector<uint8_t> answers;
  const std::string version = "RFB 003.008\n";
  answers.insert(answers.end(), version.begin(), version.end());
  answers.push_back(1);  // security None
  answers.push_back(1);  // shared
  const uint8_t format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0};
  answers.insert(answers.end(), format, format + 20);
  const uint32_t wishes[] = {uint32_t(encoding.number), rfbEncodingCompressLevel0 + 3, rfbEncodingQualityLevel0 + 5,
                             rfbEncodingLastRect};
  answers.insert(answers.end(), {rfbSetEncodings, 0, 0, uint8_t(std::size(wishes))});
  for (uint32_t wish : wishes) put32(answers, wish);
  return answers;
}

std::vector<uint8_t> record(const Screen& shown, const Encoding& encoding) {
  rfbLogEnable(0);
  int argc = 1;
  char name[] = "recorder";
  char* argv[] = {name, nullptr};
  rfbScreenInfoPtr server = rfbGetScreen(&argc, argv, kWidth, kHeight, 8, 3, 4);
  server->serverFormat.redShift = 16;
  server->serverFormat.greenShift = 8;
  server->serverFormat.blueShift = 0;
  server->frameBuffer = reinterpret_cast<char*>(const_cast<uint32_t*>(shown.pixels.data()));
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) abort();
  std::vector<uint8_t> recorded;
  std::thread reader([&] {
    std::vector<uint8_t> buffer(1 << 20);
    for (ssize_t n; (n = read(sockets[1], buffer.data(), buffer.size())) > 0;)
      recorded.insert(recorded.end(), buffer.begin(), buffer.begin() + n);
  });
  rfbClientPtr client = rfbNewClient(server, sockets[0]);
  const std::vector<uint8_t> answers = clientAnswers(encoding);
  if (write(sockets[1], answers.data(), answers.size()) != ssize_t(answers.size())) abort();
  // Every answer is handled once the socket holds nothing more and the client is in normal state.
  for (int turns = 0; turns < 100; ++turns) {
    int pending = 0;
    if (ioctl(sockets[0], FIONREAD, &pending) != 0) abort();
    if (pending == 0 && client->state == rfbClientRec::RFB_NORMAL) break;
    pollfd readable{sockets[0], POLLIN, 0};
    if (poll(&readable, 1, 100) > 0) rfbProcessClientMessage(client);
  }
  for (int update = 0; update < kUpdates; ++update) {
    sraRegionPtr whole = sraRgnCreateRect(0, 0, kWidth, kHeight);
    sraRgnMakeEmpty(client->requestedRegion);
    sraRgnOr(client->requestedRegion, whole);
    if (!rfbSendFramebufferUpdate(client, whole)) abort();
    sraRgnDestroy(whole);
  }
  shutdown(sockets[0], SHUT_WR);
  reader.join();
  rfbClientConnectionGone(client);
  close(sockets[1]);
  server->frameBuffer = nullptr;
  rfbScreenCleanup(server);
  return recorded;
}

}  // namespace

const Screen& screen(int n) {
  static std::map<int, Screen> made;
  auto found = made.find(n);
  if (found == made.end()) found = made.emplace(n, makeScreen(n)).first;
  return found->second;
}

const std::vector<uint8_t>& recording(int shown, int encoding) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> recordings;
  std::vector<uint8_t>& kept = recordings[{shown, encoding}];
  if (kept.empty()) kept = record(screen(shown), kEncodings[encoding]);
  return kept;
}

ReplayServer::ReplayServer(const std::vector<uint8_t>& bytes, bool hold) : bytes_(bytes), hold_(hold) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    abort();
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ReplayServer::~ReplayServer() {
  stop_ = true;
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

void ReplayServer::serve() {
  while (!stop_) {
    const int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    std::thread drain([peer] {
      char sink[4096];
      while (read(peer, sink, sizeof sink) > 0) {
      }
    });
    for (size_t sent = 0; sent < bytes_.size();) {
      const ssize_t n = send(peer, bytes_.data() + sent, bytes_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    if (!hold_) shutdown(peer, SHUT_WR);
    drain.join();
    close(peer);
  }
}

}  // namespace rfb_bench
