#include "log/LogTiming.h"

#include "log/FullLog.h"
#include "threading/Threads.h"
#include "time/Clock.h"

#include <cstdio>
#include <iomanip>
#include <ostream>

namespace hx {

const char* const START_UP = "START_UP";
const char* const START_UP_FLASH = "START_UP_FLASH";
const char* const FINISH_START_UP_FLASH = "FINISH_START_UP_FLASH";
const char* const SHUT_DOWN = "SHUT_DOWN";
const char* const UPDATE_COMPONENTS = "UPDATE_COMPONENTS";
const char* const START_UP_REPORT = "START_UP_REPORT";

// Never destroyed: threads may still note marks while the process ends.
LogTimingStore& gLogTiming = *new LogTimingStore;
const std::string gSpaceFiller(49, ' ');

namespace {

constexpr size_t kMarkBufferSize = 256;

std::vector<LogTimingMark>& marksOf(const std::string& category, const std::string& key)
{
    return gLogTiming[LogTimingKey(category, key)];
}

std::string markText(int indent, const char* text)
{
    const size_t blanks = indent < 0 || static_cast<size_t>(indent) > gSpaceFiller.size()
                              ? gSpaceFiller.size()
                              : static_cast<size_t>(indent);
    char buffer[kMarkBufferSize];
    // at most 254 characters
    std::snprintf(buffer, kMarkBufferSize - 1, "%s%s (tid: $%x)", gSpaceFiller.substr(0, blanks).c_str(),
                  text ? text : "",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(threading::GetCurrentThreadId())));
    return buffer;
}

} // namespace

void addLogTiming(const char* category, const char* key, int indent, const char* text)
{
    const std::string mark = markText(indent, text);
    threading::LockableGuard guard(&gLogTiming);
    marksOf(category ? category : "", key ? key : "").push_back(LogTimingMark{time::time_qs(), mark});
}

void addLogTiming(const char* category, const char* key, int indent, const std::string& text)
{
    addLogTiming(category, key, indent, text.c_str());
}

std::ostream& DumpTiming(std::ostream& os, const std::string& category, const std::string& key)
{
    threading::LockableGuard guard(&gLogTiming);
    const std::vector<LogTimingMark>& marks = marksOf(category, key);
    if (marks.empty())
        return os << "no timing dump for \"" << category << "\" available yet!\n";
    const uint64_t base = marks.front().timeQs;
    os << "\n"
       << "dump delta timing for \"" << category << "\", (offset: " << base << "qs, delta + absolute values:\n"
       << "dump delta timing for \"" << category << "\", delta + absolute values (base time: " << base << "qs):\n";
    uint64_t previous = base;
    for (const LogTimingMark& mark : marks) {
        tab(os);
        dumpFormatedInt(os, static_cast<uint32_t>(mark.timeQs - previous)) << " qs, ";
        dumpFormatedInt(os, static_cast<uint32_t>(mark.timeQs - base)) << "qs at \"" << mark.text << "\"\n";
        previous = mark.timeQs;
    }
    return os;
}

std::vector<std::pair<std::string, unsigned>> DumpTimingAsKeyValue(const std::string& category, const std::string& key)
{
    threading::LockableGuard guard(&gLogTiming);
    const std::vector<LogTimingMark>& marks = marksOf(category, key);
    std::vector<std::pair<std::string, unsigned>> values;
    for (const LogTimingMark& mark : marks)
        values.emplace_back(mark.text, static_cast<unsigned>(mark.timeQs - marks.front().timeQs));
    return values;
}

void ResetTiming(const std::string& category, const std::string& key)
{
    threading::LockableGuard guard(&gLogTiming);
    gLogTiming.erase(LogTimingKey(category, key));
}

std::ostream& dumpFormatedInt(std::ostream& os, unsigned int value)
{
    auto group = [&os](unsigned digits) -> std::ostream& {
        return os << "." << std::setw(3) << std::setfill('0') << digits << std::setfill(' ');
    };
    if (value < 1000) {
        os << std::setw(12) << value;
    } else if (value < 1000000) {
        os << std::setw(8) << value / 1000;
        group(value % 1000);
    } else {
        os << std::setw(4) << value / 1000000;
        group(value / 1000 % 1000);
        group(value % 1000);
    }
    return os << std::setfill(' ');
}

} // namespace hx
