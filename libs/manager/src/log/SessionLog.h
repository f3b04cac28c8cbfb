#pragma once
// One-line start and stop records of every process that logs into a folder, appended to
// "sessions.txt" there.

#include "io/File.h"

#include <iosfwd>

namespace hx {

class SessionLog {
public:
    static void reportStartSession();
    static void reportStopSession();
    static void prepareAndOpenSessionLog(io::File& file);
    static std::ostream& createSessionDescription(std::ostream& os);

private:
    static void writeRecord(const char* prefix);
};

} // namespace hx
