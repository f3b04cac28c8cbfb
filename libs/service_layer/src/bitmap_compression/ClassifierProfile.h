#pragma once
// Where the tile classifier spends its time: five phase counters and the profile records that
// report each phase as a share of the time elapsed since the run (or the previous record)
// began. The record texts are built here; the classifier writes them to the log.

#include "time/Statistic.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace service::bmp_processing {

class ClassifierProfile {
public:
    // The phases in the order of the record's columns.
    enum Phase : int {
        PIXEL_PROPERTIES = 0,
        ASSIGN_TO_CLOUDS = 1,
        FINAL_CLOUDS = 2,
        FILL_TRUE_COLOR = 3,
        FILL_PALETTE = 4,
        PHASE_COUNT = 5
    };

    // The record describing the columns, written once per process.
    static std::string schemaRecord();

    // Begins a run at `nowMs` under the next process-wide run name. Answers the records to
    // write: the schema on the first run of the process, then the run's element.
    std::vector<std::string> start(uint64_t nowMs);
    // The run name in quotes and each phase's share of the elapsed milliseconds in percent;
    // the counters restart at zero and the next interval begins at `nowMs`.
    std::string record(uint64_t nowMs);

    hx::time::StopWatchCounter& counter(Phase phase) { return mCounters[phase]; }
    const std::string& name() const { return mName; }

private:
    std::string mName;
    uint64_t mStartMs = 0;
    std::array<hx::time::StopWatchCounter, PHASE_COUNT> mCounters{};
};

} // namespace service::bmp_processing
