// The RFB client decoding 1920 x 1080 screens beside Debian's libvncclient, both fed the same
// recorded byte stream (support/RfbRecordings.h: libvncserver serving text, photograph and mixed
// screens with Tight + JPEG as the viewer asks for it, ZRLE, zlib, Hextile and Raw). Each
// iteration replays a recording over loopback TCP to a new client, which runs the handshake and
// its message loop until the stream ends; items are the pixels of the four full-screen updates.
//
// Debian's libvncclient is loaded apart from this project's client (support/RfbReferenceDecoding.h).
// Before the timing, both decode the recording once and the counter "same_pixels" of the
// project's client says whether their frame buffers end alike (the three colour bytes of every
// pixel).
#include <benchmark/benchmark.h>

#include "support/RfbRecordings.h"
#include "support/RfbReferenceDecoding.h"

namespace {

using rfb_bench::kEncodings;
using rfb_bench::ReplayServer;
using rfb_bench::projectDecode;
using rfb_bench::samePixels;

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
  const bool same = samePixels(server);
  for (auto _ : state) {
    if (!projectDecode(server, nullptr)) state.SkipWithError("not every update was decoded");
  }
  state.counters["same_pixels"] = same ? 1 : 0;
  countPixels(state);
}
BENCHMARK(BM_ProjectClient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebianLibvncclient(benchmark::State& state) {
  if (!rfb_bench::referenceReady()) {
    state.SkipWithError("libvncclient.so.1 is not loadable");
    return;
  }
  ReplayServer server(rfb_bench::recording(int(state.range(0)), int(state.range(1))));
  for (auto _ : state) {
    if (!rfb_bench::referenceDecode(server, nullptr)) state.SkipWithError("not every update was decoded");
  }
  countPixels(state);
}
BENCHMARK(BM_DebianLibvncclient)->Apply(benchArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
