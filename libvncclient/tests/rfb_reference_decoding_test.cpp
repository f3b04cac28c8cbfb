// Tight with JPEG and ZYWRLE are lossy, so their pictures are compared with what Debian's
// libvncclient decodes from the same bytes: the 1920 x 1080 text, photograph and mixed screens as
// libvncserver serves them, four full-screen updates each, must end in the same colour in every
// pixel.
#include <gtest/gtest.h>

#include "support/RfbRecordings.h"
#include "support/RfbReferenceDecoding.h"

// Debian's libvncclient never frees its JPEG decompressor; full allocation stacks let the leak
// check tell that leak of the reference library from the project's own.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libvncclient.so\n"; }

namespace {

TEST(RfbReferenceDecoding, LossyEncodingsDecodeAsLibvncclientDecodesThem) {
  if (!rfb_bench::referenceReady()) GTEST_SKIP() << "libvncclient.so.1 is not loadable";
  for (const int encoding : {0, 5}) {
    for (int shown = 0; shown < rfb_bench::kScreens; ++shown) {
      SCOPED_TRACE(std::string(rfb_bench::kEncodings[encoding].name) + " " + rfb_bench::screen(shown).name);
      rfb_bench::ReplayServer server(rfb_bench::recording(shown, encoding));
      EXPECT_TRUE(rfb_bench::samePixels(server));
    }
  }
}

}  // namespace
