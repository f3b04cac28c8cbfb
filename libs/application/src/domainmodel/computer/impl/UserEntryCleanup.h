#pragma once
// Signs off the computer record's user entries whose signing process no longer runs on this
// machine. A process list that is empty, or could not be read, tells nothing about who runs,
// so then nothing is removed: one failed read must not wipe the entries of live processes.

#include "threading/linux/ProcessList.h"

namespace application::dm {

class Computer;

class UserEntryCleanup {
public:
    // Against the processes running now.
    static void run(Computer& record);
    static void run(Computer& record, const hx::threading::ProcessList& running);
};

} // namespace application::dm
