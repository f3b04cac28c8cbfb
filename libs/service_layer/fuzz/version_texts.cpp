// Version texts as update descriptions and stored records carry them, read plainly, as a lower
// and as an upper bound. Each reader must answer a version whose printed form reads back to
// the same parts, and the bound readers may only fill parts the plain reader left unset.
#include "startup/VersionInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    melko::VersionInfo plain, lower, upper;
    plain.readVersion(text);
    lower.initMin(text);
    upper.initMax(text);
    for (unsigned index = 0; index < 4; ++index) {
        const int32_t part = plain.part(index);
        const bool filled = index > 0 && part == -1;
        if (lower.part(index) != (filled ? 0 : part) || upper.part(index) != (filled ? 0x7FFFFFFF : part))
            std::abort();
    }
    for (const melko::VersionInfo& version : {plain, lower, upper}) {
        melko::VersionInfo again;
        again.readVersion(version.asString());
        // "-1" parts print and read back as unset; every other text is a faithful copy.
        if (again != version || again.less(version) || version.less(again))
            std::abort();
    }
    return 0;
}
