/*
 * Runs a whole client session, from handshake to end of stream, against a replay server, once with
 * this project's client and once with Debian's shared library, and compares the frame buffers.
 * Both paths take the same steps: create a client, pass the server's address as a command-line
 * argument, count handled messages, copy the pixels, release. The library's functions are looked
 * up once, on first use, and shared by later calls. referenceDecode needs referenceReady to be
 * true first.
 */
#include "support/RfbReferenceDecoding.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rfb/rfbclient.h"

namespace rfb_bench {
namespace {

// The address sanitizer refuses libraries opened with their own symbols first; without it the
// library's calls could still meet libvncserver's like-named helpers, which come from the same
// source and behave alike.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// Debian's libvncclient, reached by name only.
struct ReferenceClient {
  using GetClient = void* (*)(int, int, int);
  using InitClient = int8_t (*)(void*, int*, char**);
  using HandleMessage = int8_t (*)(void*);
  using Cleanup = void (*)(void*);

  // A missing library or function leaves its pointer null, which ready() reports. The library
  // stays open, since the pointers lead into it.
  ReferenceClient() {
    void* library = dlopen("libvncclient.so.1", kOpenFlags);
    if (!library) return;
    getClient = reinterpret_cast<GetClient>(dlsym(library, "rfbGetClient"));
    initClient = reinterpret_cast<InitClient>(dlsym(library, "rfbInitClient"));
    handleMessage = reinterpret_cast<HandleMessage>(dlsym(library, "HandleRFBServerMessage"));
    cleanup = reinterpret_cast<Cleanup>(dlsym(library, "rfbClientCleanup"));
    if (auto* logging = static_cast<int8_t*>(dlsym(library, "rfbEnableClientLogging"))) *logging = 0;
  }
  bool ready() const { return getClient && initClient && handleMessage && cleanup; }

  bool decode(const ReplayServer& server, std::vector<uint8_t>* pixels) const {
    void* client = getClient(8, 3, 4);
    std::string address = server.address();
    char program[] = "bench";
    char* argv[] = {program, &address[0]};
    int argc = 2;
    // A failed handshake ends the process, so false from this method means a wrong number of
    // messages.
    if (!initClient(client, &argc, argv)) abort();
    int messages = 0;
    while (handleMessage(client)) ++messages;
    // The frame buffer is the record's first member and stays the caller's to free.
    auto* frameBuffer = *static_cast<uint8_t**>(client);
    const size_t size = size_t(kWidth) * kHeight * 4;
    // The record is opaque here, so its width and height cannot be read; the size of the heap
    // block shows instead whether 1920 x 1080 x 4 = 8294400 bytes can be copied.
    const bool whole = frameBuffer && malloc_usable_size(frameBuffer) >= size;
    if (pixels && whole) pixels->assign(frameBuffer, frameBuffer + size);
    cleanup(client);
    if (whole) free(frameBuffer);
    return messages == kUpdates;
  }

  GetClient getClient = nullptr;
  InitClient initClient = nullptr;
  HandleMessage handleMessage = nullptr;
  Cleanup cleanup = nullptr;
};

const ReferenceClient& reference() {
  static ReferenceClient loaded;
  return loaded;
}

}  // namespace

bool projectDecode(const ReplayServer& server, std::vector<uint8_t>* pixels) {
  vncclient::rfbEnableClientLogging = vncclient::rfbFalse;
  vncclient::rfbClient* client = vncclient::rfbGetClient(8, 3, 4);
  std::string address = server.address();
  char program[] = "bench";
  char* argv[] = {program, &address[0]};
  int argc = 2;
  if (!vncclient::rfbInitClient(client, &argc, argv)) abort();
  int messages = 0;
  while (vncclient::handleVncServerMessage(client)) ++messages;
  if (pixels) pixels->assign(client->frameBuffer, client->frameBuffer + size_t(client->width) * client->height * 4);
  // Cleanup leaves the frame buffer and the record to the caller; the buffer goes first because
  // its pointer is read from the record.
  vncclient::rfbClientCleanup(client);
  free(client->frameBuffer);
  free(client);
  return messages == kUpdates;
}

bool referenceReady() { return reference().ready(); }

bool referenceDecode(const ReplayServer& server, std::vector<uint8_t>* pixels) {
  return reference().decode(server, pixels);
}

bool samePixels(const ReplayServer& server) {
  std::vector<uint8_t> ours, theirs;
  // The order matters: referenceReady comes first so that referenceDecode does not call null
  // pointers.
  if (!referenceReady() || !projectDecode(server, &ours) || !referenceDecode(server, &theirs)) return false;
  if (ours.size() != theirs.size()) return false;
  // Steps one 4-byte pixel at a time and skips its last byte, which carries no colour.
  for (size_t i = 0; i < ours.size(); i += 4) {
    if (memcmp(&ours[i], &theirs[i], 3) != 0) return false;
  }
  return true;
}

}  // namespace rfb_bench
