// The RFB client decoding 1920 x 1080 screens beside Debian's libvncclient, both fed the same
// recorded byte stream (support/RfbRecordings.h: libvncserver serving text, photograph and mixed
// screens with Tight + JPEG as the viewer asks for it, ZRLE, zlib, Hextile and Raw). Each
// iteration replays a recording over loopback TCP to a new client, which runs the handshake and
// its message loop until the stream ends; items are the pixels of the four full-screen updates.
//
// Debian's libvncclient is loaded with dlopen(RTLD_LOCAL | RTLD_DEEPBIND) and reached through the
// four functions it exports for this by name; this project's client lives in a namespace of its
// own, so the two never meet. Before the timing, both decode the recording once and the counter
// "same_pixels" of the project's client says whether their frame buffers end alike (the three
// colour bytes of every pixel).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "rfb/rfbclient.h"
#include "support/RfbRecordings.h"

namespace {

using rfb_bench::kEncodings;
using rfb_bench::ReplayServer;

void countPixels(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * rfb_bench::kUpdates * rfb_bench::kWidth * rfb_bench::kHeight);
  state.SetLabel(rfb_bench::screen(int(state.range(0))).name + " " + kEncodings[state.range(1)].name);
  state.counters["stream_bytes"] = double(rfb_bench::recording(int(state.range(0)), int(state.range(1))).size());
}

void benchArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"screen", "encoding"});
  for (int encoding = 0; encoding < rfb_bench::kEncodingCount; ++encoding)
    for (int shown = 0; shown < rfb_bench::kScreens; ++shown) b->Args({shown, encoding});
}

// Runs one client over the replay: the handshake, then messages until the stream ends. The
// frame buffer's colour bytes go to `pixels` when asked for; false unless every update came.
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
  vncclient::rfbClientCleanup(client);
  free(client->frameBuffer);
  free(client);
  return messages == rfb_bench::kUpdates;
}

// Debian's libvncclient, reached by name only.
struct DebianClient {
  using GetClient = void* (*)(int, int, int);
  using InitClient = int8_t (*)(void*, int*, char**);
  using HandleMessage = int8_t (*)(void*);
  using Cleanup = void (*)(void*);

  DebianClient() {
    void* library = dlopen("libvncclient.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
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
    if (!initClient(client, &argc, argv)) abort();
    int messages = 0;
    while (handleMessage(client)) ++messages;
    // The frame buffer is the record's first member and stays the caller's to free.
    auto* frameBuffer = *static_cast<uint8_t**>(client);
    const size_t size = size_t(rfb_bench::kWidth) * rfb_bench::kHeight * 4;
    const bool whole = frameBuffer && malloc_usable_size(frameBuffer) >= size;
    if (pixels && whole) pixels->assign(frameBuffer, frameBuffer + size);
    cleanup(client);
    if (whole) free(frameBuffer);
    return messages == rfb_bench::kUpdates;
  }

  GetClient getClient = nullptr;
  InitClient initClient = nullptr;
  HandleMessage handleMessage = nullptr;
  Cleanup cleanup = nullptr;
};

const DebianClient& debian() {
  static DebianClient loaded;
  return loaded;
}

// Whether both clients end with the same colour in every pixel of the frame buffer.
bool samePixels(const ReplayServer& server) {
  std::vector<uint8_t> ours, theirs;
  if (!debian().ready() || !projectDecode(server, &ours) || !debian().decode(server, &theirs)) return false;
  if (ours.size() != theirs.size()) return false;
  for (size_t i = 0; i < ours.size(); i += 4) {
    if (memcmp(&ours[i], &theirs[i], 3) != 0) return false;
  }
  return true;
}

void BM_ProjectClient(benchmark::State& state) {
  ReplayServer server(rfb_bench::recording(int(state.range(0)), int(state.range(1))));
  const bool same = samePixels(server);
  for (auto _ : state) {
    if (!projectDecode(server, nullptr)) state.SkipWithError("not every update was decoded");
  }
  state.counters["same_pixels"] = same ? 1 : 0;
  countPixels(state);
}
BENCHMARK(BM_ProjectClient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebianLibvncclient(benchmark::State& state) {
  if (!debian().ready()) {
    state.SkipWithError("libvncclient.so.1 is not loadable");
    return;
  }
  ReplayServer server(rfb_bench::recording(int(state.range(0)), int(state.range(1))));
  for (auto _ : state) {
    if (!debian().decode(server, nullptr)) state.SkipWithError("not every update was decoded");
  }
  countPixels(state);
}
BENCHMARK(BM_DebianLibvncclient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
