// A test-only RFB server on libvncserver: listens on a local stream socket at the given path,
// serves the first client that connects the screen of rfb_library_screen.h at the given size in
// the given pattern (bands when none is given), and ends when that client leaves.
//
//   rfb_library_server SOCKET WIDTH HEIGHT [PATTERN]
//
// Commands, one a line on standard input: "bell" rings the bell, "cut HEX" sends the bytes as
// server cut text. Cut text from the client is written to standard output as "cut HEX" lines.
extern "C" {
#include <rfb/rfb.h>
}

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rfb_library_screen.h"

namespace {

// The first client at the path; -1 when the socket cannot be made. The socket is listening
// before its name appears, so a test that sees the name can connect.
int acceptFirstClient(const std::string& path) {
  const std::string unnamed = path + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (unnamed.size() >= sizeof address.sun_path) return -1;
  strcpy(address.sun_path, unnamed.c_str());
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || rename(unnamed.c_str(), path.c_str()) != 0) {
    return -1;
  }
  const int client = accept(listener, nullptr, nullptr);
  close(listener);
  return client;
}

std::string toHex(const char* bytes, int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < length; ++i) {
    hex += kDigits[uint8_t(bytes[i]) >> 4];
    hex += kDigits[uint8_t(bytes[i]) & 15];
  }
  return hex;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void recordCutText(char* text, int length, rfbClientPtr) {
  printf("cut %s\n", toHex(text, length).c_str());
  fflush(stdout);
}

void runCommand(rfbScreenInfoPtr screen, const std::string& line) {
  if (line == "bell") {
    rfbSendBell(screen);
  } else if (line.compare(0, 4, "cut ") == 0) {
    std::string text = fromHex(line.substr(4));
    rfbSendServerCutText(screen, &text[0], int(text.size()));
  }
}

// Runs the complete command lines that standard input holds now; `pending` keeps a part line.
void runCommands(rfbScreenInfoPtr screen, std::string& pending) {
  pollfd input = {0, POLLIN, 0};
  char chunk[4096];
  while (poll(&input, 1, 0) == 1 && (input.revents & POLLIN)) {
    const ssize_t got = read(0, chunk, sizeof chunk);
    if (got <= 0) return;
    pending.append(chunk, size_t(got));
  }
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    runCommand(screen, pending.substr(0, end));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const int width = atoi(argv[2]);
  const int height = atoi(argv[3]);
  const int pattern = argc == 5 ? rfb_test::libraryPattern(argv[4]) : 0;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || pattern < 0) return 2;
  std::vector<uint32_t> pixels = rfb_test::libraryScreen(width, height, pattern);
  const int client = acceptFirstClient(argv[1]);
  if (client < 0) return 1;

  rfbLogEnable(0);
  int noArguments = 1;
  rfbScreenInfoPtr screen = rfbGetScreen(&noArguments, argv, width, height, 8, 3, 4);
  screen->serverFormat.redShift = 16;
  screen->serverFormat.greenShift = 8;
  screen->serverFormat.blueShift = 0;
  screen->frameBuffer = reinterpret_cast<char*>(pixels.data());
  // No pointer painted into the picture: the client compares every pixel with the screen.
  screen->cursor = nullptr;
  screen->setXCutText = recordCutText;
  // No listening socket of libvncserver's own: the one client is handed to it.
  if (!rfbNewClient(screen, client)) return 1;
  std::string pending;
  while (screen->clientHead) {
    rfbProcessEvents(screen, 50000);
    runCommands(screen, pending);
  }
  screen->frameBuffer = nullptr;
  rfbScreenCleanup(screen);
  return 0;
}
