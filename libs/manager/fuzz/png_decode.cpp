// PNG files from anywhere: reading and decoding any bytes answers a result code, never
// reads beyond the input and never sizes a picture beyond the limits.
#include "PictureFuzzSupport.h"
#include "SplitInput.h"

#include "graphic/PngBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list = splitInput(data, size);
    hx::PngBitmap png;
    png.deserialize(list);
    FuzzTarget target;
    hx::decodePng(png, target);
    return 0;
}
