// The AMF readers and the recording decoder over any bytes: the first byte picks a reader, the
// rest is its input (also inputs of any length behind a header of any length). Cursor readers
// never move past the end; list readers consume only what they read and leave a list they
// refuse unchanged; decodeByteArray answers and stops, whatever the chunks claim.
#include "recording/flash/Amf.h"
#include "recording/flash/SWF_Movie.h"

#include "mem/MemoryAtomList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void amfFuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

void amfFuzzCursor(unsigned which, const uint8_t* data, size_t size)
{
    flash::AmfReadCursor cursor(data, size);
    hx::mem::MemoryAtomList out;
    switch (which % 12) {
    case 0: flash::ReadAMF3_UI29_Body(cursor); break;
    case 1: flash::ReadAMF3ArrayLen(cursor); break;
    case 2: flash::ReadAMF3Integer(cursor); break;
    case 3: flash::ReadAMF3String(cursor); break;
    case 4: flash::ReadAMF3String(out, cursor); break;
    case 5: flash::ReadAMF3ByteArray(out, cursor); break;
    case 6: flash::ReadAMF3Number_Body(cursor); break;
    case 7: flash::ReadAMF3Number(cursor); break;
    case 8: flash::ReadAMF3Date(cursor); break;
    case 9: flash::ReadAMF0String(cursor); break;
    case 10: flash::ReadAMF0LongString(cursor); break;
    default: flash::ReadAMF0Number(cursor); break;
    }
    amfFuzzCheck(cursor.at >= data && cursor.at <= data + size);
    amfFuzzCheck(out.length() <= size);
}

void amfFuzzList(unsigned which, const uint8_t* data, size_t size)
{
    hx::mem::MemoryAtomList list(data, static_cast<uint32_t>(size));
    hx::mem::MemoryAtomList out;
    flash::AmfHeader header;
    double number = 0;
    int64_t milliseconds = 0;
    hx::ErrorID result = hx::NoError;
    switch (which % 5) {
    case 0: result = flash::ReadAMF3ArrayLen(list, header); break;
    case 1: result = flash::ReadAMF3Number(list, number); break;
    case 2: result = flash::ReadAMF3Date(list, milliseconds); break;
    case 3: result = flash::ReadAMF3String(out, list); break;
    default: result = flash::ReadAMF3ByteArray(out, list); break;
    }
    if (result != hx::NoError)
        amfFuzzCheck(list.length() == size && out.empty());
    amfFuzzCheck(list.length() + out.length() <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned which = data[0];
    ++data;
    --size;
    if (which < 96) {
        amfFuzzCursor(which, data, size);
    } else if (which < 192) {
        amfFuzzList(which, data, size);
    } else {
        hx::mem::MemoryAtomList area(data, static_cast<uint32_t>(size));
        std::vector<std::string> texts;
        std::vector<hx::mem::MemoryAtomList> binaries;
        service::SWF_Movie::decodeByteArray(texts, binaries, area);
    }
    return 0;
}
