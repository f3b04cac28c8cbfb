// The limits against the JPEG library itself: a progressive file within them decodes, one past
// the scan limit or claiming more working memory than the limit ends in the library's error.
#include "JpegDecodeLimits.h"

#include "support/ProgressiveJpegs.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

using namespace jpeg_limits;
using namespace jpeg_limits::test_support;

namespace {

struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// Decodes the whole file under the limits: "decoded", or the library's message of the failure.
// The row lives in the library's pool: a jump back skips every destructor of this frame.
std::string decodeUnderLimits(const std::vector<uint8_t>& jpeg)
{
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
    JpegDecodeLimits limits;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JumpingErrors*>(common->err)->back, 1);
    };
    if (setjmp(errors.back)) {
        char text[JMSG_LENGTH_MAX];
        errors.manager.format_message(reinterpret_cast<j_common_ptr>(&info), text);
        jpeg_destroy_decompress(&info);
        return text;
    }
    jpeg_create_decompress(&info);
    limits.attach(info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return "decoded";
}

} // namespace

TEST(JpegDecodeLimits, StopScansPastTheLimitAndWorkingMemoryBeyondIt)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        std::string outcome;
    } const cases[] = {
        {"the library's own progression", progressiveJpeg(64, 48), "decoded"},
        {"as many scans as the limit", progressiveJpegOfScans(16, 16, kMaxScans), "decoded"},
        {"one scan more", progressiveJpegOfScans(16, 16, kMaxScans + 1), "Progressive image with more than 1000 scans"},
        // Its coefficients alone would take 768 MiB.
        {"16 x 16 claiming 16384 x 16384", claimingSize(progressiveJpeg(16, 16), 16384, 16384),
         "Backing store not supported"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeUnderLimits(c.jpeg), c.outcome) << c.name;
}
