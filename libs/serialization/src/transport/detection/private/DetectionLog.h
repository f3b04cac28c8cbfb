#pragma once
// The detection log: LogProfile records whose text begins with "[DetectionLog]", with the
// detection's source position in the line head. Used on the detection's worker thread.

#include "log/FullLog.h"

namespace sl::detection_log {

constexpr const char* cSourcePath = "libs/serialization/src/transport/detection/DetectInternetSettings";

class Record : public hx::FullLog {
public:
    explicit Record(int line) : hx::FullLog(hx::LogProfile)
    {
        site(cSourcePath, line);
        *this << "[DetectionLog]";
    }
    ~Record() override { *this << "\n"; }
};

} // namespace sl::detection_log

#define DETECTION_LOG() ::sl::detection_log::Record(__LINE__)
