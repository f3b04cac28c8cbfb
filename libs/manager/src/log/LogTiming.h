#pragma once
// Timing marks: components note a moment with a text under a category and key; a dump lists
// the marks of one pair with the time since the previous mark and since the first, in qs
// (microseconds of the process clock).

#include "threading/Locks.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hx {

// Categories of the system's own start-up, shutdown and update marks.
extern const char* const START_UP;
extern const char* const START_UP_FLASH;
extern const char* const FINISH_START_UP_FLASH;
extern const char* const SHUT_DOWN;
extern const char* const UPDATE_COMPONENTS;
extern const char* const START_UP_REPORT;

struct LogTimingMark {
    uint64_t timeQs;
    std::string text;
};

using LogTimingKey = std::pair<std::string, std::string>; // category, key
using LogTimingStore = threading::CreateLockableType<std::map<LogTimingKey, std::vector<LogTimingMark>>>;

// The process-wide store. Marks are only removed by ResetTiming.
extern LogTimingStore& gLogTiming;
// 49 blanks: the deepest indentation of a mark's text.
extern const std::string gSpaceFiller;

// Records "<indent blanks><text> (tid: $<thread hex>)", cut to 254 characters. An indent
// above 49 or below 0 gives 49 blanks.
void addLogTiming(const char* category, const char* key, int indent, const char* text);
void addLogTiming(const char* category, const char* key, int indent, const std::string& text);
// Writes the marks of the pair, each with its delta to the previous mark and to the first.
std::ostream& DumpTiming(std::ostream& os, const std::string& category, const std::string& key);
// The marks' texts with their time since the first mark (32-bit qs).
std::vector<std::pair<std::string, unsigned>> DumpTimingAsKeyValue(const std::string& category,
                                                                   const std::string& key);
void ResetTiming(const std::string& category, const std::string& key);

// The value right-aligned in 12 columns with "." between groups of three digits.
std::ostream& dumpFormatedInt(std::ostream& os, unsigned int value);

} // namespace hx
