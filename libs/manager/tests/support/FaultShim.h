#pragma once
// The tests' fault-injection library (testing/fault_shim) for a child process, such as one that
// rerunTestProgram starts: the environment that has one of the child's calls fail with an error
// or move fewer bytes than asked, and a report that tells whether that moment came.

#include "support/TempFolder.h"

#include <map>
#include <string>

namespace test_support {

struct FaultPlan {
    std::string call; // "read", "write", "fsync", "rename", "close", "openat", ...
    int nth = 1; // the first matching call changed, counted from 1
    int times = 1; // how many from it on, 0 for all
    std::string error; // "EIO", "ENOSPC", "EINTR", ...; empty where the call moves fewer bytes
    long shortest = -1; // the most bytes such a read or write moves
    std::string path; // only calls on a file whose name holds this text
};

class FaultShim {
public:
    explicit FaultShim(FaultPlan plan);

    // The variables to add to the child's environment.
    std::map<std::string, std::string> environment() const;
    // How many of the child's calls the plan changed.
    int changedCalls() const;

private:
    FaultPlan mPlan;
    TempFolder mReport;
};

} // namespace test_support
