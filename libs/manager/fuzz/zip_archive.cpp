// Archives from downloads: any bytes opened as an archive in memory can be searched for an
// entry, asked for their comment and have every entry extracted to a buffer; each answers a
// result code, never crashes, and no entry produces more than the entry cap.
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "deflate/ZipEntryReader.h"
#include "mem/MemoryAtomList.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An archive in memory is never empty.
    if (size == 0)
        return 0;
    hx::deflate::MemUnZip memory(std::string(reinterpret_cast<const char*>(data), size));
    void* archive = unzOpen2("fromMemory", &memory);
    if (!archive)
        return 0;
    hx::deflate::contains(archive, "a/b.txt");
    if (hx::deflate::getCommentString(archive).size() > 1024)
        std::abort();
    for (int step = unzGoToFirstFile(archive); step == UNZ_OK; step = unzGoToNextFile(archive)) {
        hx::mem::MemoryAtomList out;
        const int result = hx::deflate::unzipFile(out, archive);
        if (out.length() > hx::deflate::ZipEntryReader::kMaxEntrySize || (result != 0 && !out.empty()))
            std::abort();
    }
    unzClose(archive);
    return 0;
}
