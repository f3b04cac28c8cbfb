#pragma once
// The detection log: LogProfile records whose text begins with "[DetectionLog]", with the
// detection's source position in the line head. Used on the detection's worker thread.

#include "log/FullLog.h"

#include <string>
#include <string_view>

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

// Bytes a peer sent, fit for one log line: printable ASCII stays, a backslash is doubled,
// CR, LF and tab become a backslash with r, n or t, every other byte a backslash, "x" and two
// hex digits. A peer can neither start a line of its own nor send terminal controls.
inline std::string printable(std::string_view bytes)
{
    static const char cHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            text += "\\\\";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (byte >= 0x20 && byte < 0x7f)
            text += c;
        else
            text += {'\\', 'x', cHex[byte >> 4], cHex[byte & 15]};
    }
    return text;
}

} // namespace sl::detection_log

#define DETECTION_LOG() ::sl::detection_log::Record(__LINE__)
