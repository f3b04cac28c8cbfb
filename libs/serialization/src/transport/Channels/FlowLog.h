#pragma once
// The comma-separated flow log of one framed channel: the header line, then one line of
// nine numbers per matched receipt, each written at once. Kept only while the command-line
// option "enableFlowLog" is given. After a line the disk took only in part (a full disk), the
// next line it has room for starts with the line end the cut one lacks.
//
// The files live in a private folder (0700, owned by this user) below the log directory and
// are created exclusively, never through a symbolic link, with a name that holds the UTC
// time, the process id and a per-process counter, so two channels never share or empty a
// file. A file that cannot be made is silently left out: the log then writes nothing.
//
// Used by one flow control on its thread; the name counter is atomic.

#include "time/DateTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace sl {

class FlowLog {
public:
    static constexpr const char* kOption = "enableFlowLog";
    static constexpr const char* kFolder = "flow_logs";
    static const char* const kHeader;

    using Line = std::array<uint32_t, 9>;

    // A log without file.
    FlowLog() = default;
    // Opens a fresh file below logDirectory and writes the header.
    FlowLog(const std::string& logDirectory, const hx::time::DateTime& now);
    ~FlowLog();
    FlowLog(const FlowLog&) = delete;
    FlowLog& operator=(const FlowLog&) = delete;

    // With the option given, a log in the program's log directory; else one without file.
    static std::unique_ptr<FlowLog> openIfEnabled(const hx::time::DateTime& now);

    bool isOpen() const { return mFile >= 0; }
    // Empty without file.
    const std::string& path() const { return mPath; }
    void write(const Line& line);

private:
    // The private folder below logDirectory, made when missing; -1 when it is not private.
    static int openPrivateFolder(const std::string& folder);
    static std::string fileName(const hx::time::DateTime& now);
    void put(std::string line);

    int mFile = -1;
    std::string mPath;
    // The last write stopped inside its line.
    bool mCut = false;
};

} // namespace sl
