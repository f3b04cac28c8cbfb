#pragma once
// The allocator setting of a process that moves bulk data in large blocks (a process's output
// chunks, screen updates, file transfers): blocks up to cMaxReusedBlock come from the heap
// rather than from mappings of their own, and up to cKeptFreeBytes of freed heap stay with the
// process. With the allocator's defaults each such block is mapped, faulted in page by page and
// handed back at its release, which costs more than the copies that fill it.

#include <cstddef>

namespace hx::mem {

constexpr size_t cMaxReusedBlock = 16u << 20;
constexpr size_t cKeptFreeBytes = 64u << 20;

// Call at the start of main, before threads are made; true when the allocator took both values.
bool keepLargeBlocksForReuse();

} // namespace hx::mem
