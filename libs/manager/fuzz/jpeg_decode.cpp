// JPEG files from anywhere: every failure of the JPEG library comes back as a result code
// instead of ending the process, within the picture limits.
#include "PictureFuzzSupport.h"

#include "graphic/JpegCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzzInputFile(data, size);
    FuzzTarget target;
    hx::loadJpeg(path, target);
    return 0;
}
