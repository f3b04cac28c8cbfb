#pragma once
// A small serialisable timeline: named time stamps in the order they were added, carried with
// a message through several stages and processes so that the last stage can tell how long each
// step took. The receiver moves a log from another process onto its own clock with translate.
// A plain value, copied by value; one thread at a time.

#include "timing/TimingLogEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

class TimingLog {
public:
    using Entries = std::vector<TimingLogEntry>;

    // Appends an entry stamped with the current calendar time (sl::WallClock, which tests may
    // put on their own clock).
    void add(const std::string& name, const std::string& comment);
    void add(const TimingLogEntry& entry) { mEntries.push_back(entry); }

    // Last time minus first time in milliseconds; 0 for an empty log.
    int64_t durationMs() const;
    // The first and the last time; the zero time for an empty log.
    hx::time::DateTime startTime() const;
    hx::time::DateTime stopTime() const;
    // A copy with every time shifted by offsetMs.
    TimingLog translate(int offsetMs) const;
    // Whether the first entry is more than ms old by sl::WallClock; false for an empty log.
    bool olderThan(int ms) const;
    bool olderThan(int ms, const hx::time::DateTime& now) const;

    const Entries& entries() const { return mEntries; }

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);

private:
    Entries mEntries;
};

} // namespace service
