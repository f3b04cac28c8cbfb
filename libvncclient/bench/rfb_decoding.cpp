// The RFB client decoding 1920 x 1080 screens beside Debian's libvncclient, both fed the same
// recorded byte stream (support/RfbRecordings.h: libvncserver serving text, photograph and mixed
// screens with Tight + JPEG as the viewer asks for it, ZRLE, zlib, Hextile and Raw). Each
// iteration replays a recording over loopback TCP to a new client, which runs the handshake and
// its message loop until the stream ends; items are the pixels of the four full-screen updates.
//
// Debian's libvncclient is loaded with dlopen(RTLD_LOCAL | RTLD_DEEPBIND) and reached through the
// four functions it exports for this by name; this project's client lives in a namespace of its
// own, so the two never meet.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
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

void BM_ProjectClient(benchmark::State& state) {
  ReplayServer server(rfb_bench::recording(int(state.range(0)), int(state.range(1))));
  vncclient::rfbEnableClientLogging = vncclient::rfbFalse;
  for (auto _ : state) {
    vncclient::rfbClient* client = vncclient::rfbGetClient(8, 3, 4);
    std::string address = server.address();
    char program[] = "bench";
    char* argv[] = {program, &address[0]};
    int argc = 2;
    if (!vncclient::rfbInitClient(client, &argc, argv)) abort();
    int messages = 0;
    while (vncclient::handleVncServerMessage(client)) ++messages;
    if (messages != rfb_bench::kUpdates) state.SkipWithError("not every update was decoded");
    vncclient::rfbClientCleanup(client);
    free(client->frameBuffer);
    free(client);
  }
  countPixels(state);
}
BENCHMARK(BM_ProjectClient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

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

  GetClient getClient = nullptr;
  InitClient initClient = nullptr;
  HandleMessage handleMessage = nullptr;
  Cleanup cleanup = nullptr;
};

void BM_DebianLibvncclient(benchmark::State& state) {
  static DebianClient debian;
  if (!debian.ready()) {
    state.SkipWithError("libvncclient.so.1 is not loadable");
    return;
  }
  ReplayServer server(rfb_bench::recording(int(state.range(0)), int(state.range(1))));
  for (auto _ : state) {
    void* client = debian.getClient(8, 3, 4);
    std::string address = server.address();
    char program[] = "bench";
    char* argv[] = {program, &address[0]};
    int argc = 2;
    if (!debian.initClient(client, &argc, argv)) abort();
    int messages = 0;
    while (debian.handleMessage(client)) ++messages;
    if (messages != rfb_bench::kUpdates) state.SkipWithError("not every update was decoded");
    // The frame buffer is the record's first member and stays the caller's to free.
    void* frameBuffer = *static_cast<void**>(client);
    debian.cleanup(client);
    if (frameBuffer && malloc_usable_size(frameBuffer) >= size_t(rfb_bench::kWidth) * rfb_bench::kHeight * 4) {
      free(frameBuffer);
    }
  }
  countPixels(state);
}
BENCHMARK(BM_DebianLibvncclient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
