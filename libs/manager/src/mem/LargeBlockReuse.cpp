/*
 * Sets glibc malloc's mapping and trim thresholds, trying the second even when the first is
 * refused.
 */
#include "mem/LargeBlockReuse.h"

#include <malloc.h>

namespace hx::mem {

bool keepLargeBlocksForReuse()
{
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(cMaxReusedBlock)) == 1;
    const bool trimmed = ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(cKeptFreeBytes)) == 1;
    return mapped && trimmed;
}

} // namespace hx::mem
