#pragma once
// Helpers of the framed-channel tests: byte lists as text, texts of a given length, messages.

#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"

#include <string>
#include <vector>

namespace test_support {

std::string bytesOf(const hx::mem::MemoryAtomList& list);
// n letters from the seed on, without repetitions short enough to compress away.
std::string textOf(size_t n, char seed = 'a');
// A message with the text, the appendix and, unless 0, stack properties of that level.
SmartPtr<sl::SerialScatterGather> messageOf(const std::string& text, const std::string& appendix = "",
                                            sl::PriorityLevel level = 0);

// Cuts written bytes into the frames they hold (version 0 and 1 headers).
std::vector<std::string> framesOf(const std::string& bytes);
// The command of each frame: 0 for a version-0 frame.
std::vector<int> commandsOf(const std::vector<std::string>& frames);

} // namespace test_support
