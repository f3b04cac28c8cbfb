// BMP files from anywhere: any bytes load or answer a result code, within the picture limits.
#include "PictureFuzzSupport.h"

#include "graphic/BmpCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzzInputFile(data, size);
    FuzzTarget target;
    hx::loadBmp(path, target, hx::BmpReadOptions{});
    return 0;
}
