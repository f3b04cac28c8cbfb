#include "JpegDecodeLimits.h"

namespace jpeg_limits {

namespace {

// The error past the scan limit, as an add-on to the library's own messages.
constexpr int kScanLimitMessage = 1000;
const char* const kMessages[] = {"Progressive image with more than %d scans"};

} // namespace

void JpegDecodeLimits::attach(jpeg_decompress_struct& info)
{
    info.mem->max_memory_to_use = kMaxWorkingMemory;
    info.err->addon_message_table = kMessages;
    info.err->first_addon_message = kScanLimitMessage;
    info.err->last_addon_message = kScanLimitMessage;
    mProgress.progress_monitor = &stopPastTheScanLimit;
    info.progress = &mProgress;
}

void JpegDecodeLimits::stopPastTheScanLimit(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans)
        return;
    info->err->msg_code = kScanLimitMessage;
    info->err->msg_parm.i[0] = kMaxScans;
    info->err->error_exit(info);
}

} // namespace jpeg_limits
