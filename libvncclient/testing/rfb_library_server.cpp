// A test-only RFB server on libvncserver: listens on a local stream socket at the given path,
// serves the first client that connects the screen of
// rfb_library_screen.h at the given size, and ends when that client leaves.
//
//   rfb_library_server SOCKET WIDTH HEIGHT
extern "C" {
#include <rfb/rfb.h>
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int width = atoi(argv[2]);
  const int height = atoi(argv[3]);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 2;
  std::vector<uint32_t> pixels = rfb_test::libraryScreen(width, height);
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
  // No listening socket of libvncserver's own: the one client is handed to it.
  if (!rfbNewClient(screen, client)) return 1;
  while (screen->clientHead) rfbProcessEvents(screen, 100000);
  screen->frameBuffer = nullptr;
  rfbScreenCleanup(screen);
  return 0;
}
