#pragma once
// The process-wide pool of the channel sets that call addresses name their destinations with.
// A remote call makes a label, and a label with a channel set borrows one array here for its
// lifetime, so the hot path allocates nothing once the pool has warmed up. Any thread may
// take and give back; the pool has its own lock. Arrays only grow and the pool never shrinks.

#include "mem/BitArray.h"

namespace sl {

// A cleared array of at least `width` columns and at least one row.
hx::StatBitArray* AllocBitArray(unsigned width);
// Clears the array and keeps it for the next AllocBitArray; null does nothing.
void ReleaseBitArray(hx::StatBitArray* array);

} // namespace sl
