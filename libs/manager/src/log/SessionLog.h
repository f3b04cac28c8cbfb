#pragma once
// One-line start and stop records of every process that logs into a folder, appended to
// "sessions.txt" there.

#include <cstddef>
#include <iosfwd>
#include <string>

namespace hx {

class SessionLog {
public:
    static void reportStartSession();
    static void reportStopSession();
    static std::ostream& createSessionDescription(std::ostream& os);

private:
    // The descriptor of "sessions.txt" in the log folder, open for appending; -1, with a log
    // line, when nothing there can take the record.
    static int prepareAndOpenSessionLog();
    static void writeRecord(const char* prefix);
    static int completeOrTakeBack(int fd, const std::string& text, size_t written);
};

} // namespace hx
