#pragma once
// The options of a program start (hx::threading::ProcessOptions) as a reflected record, so
// that they can travel as a ZOZ XML value: the start-mode configuration hands the options of
// a process to launch to a trampoline process this way. Ten members are listed, by name;
// the argument vector, the handles and the three trailing numbers are not. A record is a
// plain value used by one thread at a time.

#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"
#include "threading/unix/ProcessOptions_unix.h"

namespace service::remote_process {

class ProcessOptions : public sl::IProperty {
    SL_REFLECTED_CLASS(ProcessOptions, "service::remote_process::ProcessOptions")
public:
    // Executable and command line empty, application flags 1, console session -2, desktop
    // "WinSta0\Default", elevation type 1.
    ProcessOptions();
    explicit ProcessOptions(const hx::threading::ProcessOptions& options) : mOptions(options) {}

    static void describe(sl::ClassDescription<ProcessOptions>& c);

    hx::threading::ProcessOptions mOptions;
};

} // namespace service::remote_process
