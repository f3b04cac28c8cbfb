#pragma once
// Byte buffers to and from strings, for tests.

#include "mem/MemoryAtomList.h"

#include <string>

namespace test_support {

std::string contents(const hx::mem::MemoryAtomList& list);
hx::mem::MemoryAtomList listOf(const std::string& bytes);

} // namespace test_support
