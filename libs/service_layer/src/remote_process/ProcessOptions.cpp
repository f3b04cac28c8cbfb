#include "remote_process/ProcessOptions.h"

namespace service::remote_process {

ProcessOptions::ProcessOptions()
    : mOptions("", "", 1, hx::threading::CurrentSessionId, "WinSta0\\Default", "", "", "", "", 1, 0, 0, 0)
{
}

void ProcessOptions::describe(sl::ClassDescription<ProcessOptions>& c)
{
    using Options = hx::threading::ProcessOptions;
    c.base<sl::IProperty>();
    c.nestedProperty("mOptions_mConsoleSession", &ProcessOptions::mOptions, &Options::mConsoleSession);
    c.nestedProperty("mOptions_mExecutable", &ProcessOptions::mOptions, &Options::mExecutable);
    c.nestedProperty("mOptions_mCommandLine", &ProcessOptions::mOptions, &Options::mCommandLine);
    c.nestedProperty("mOptions_mDesktop", &ProcessOptions::mOptions, &Options::mDesktop);
    c.nestedProperty("mOptions_mWorkingDir", &ProcessOptions::mOptions, &Options::mWorkingDir);
    c.nestedProperty("mOptions_mUser", &ProcessOptions::mOptions, &Options::mUser);
    c.nestedProperty("mOptions_mDomain", &ProcessOptions::mOptions, &Options::mDomain);
    c.nestedProperty("mOptions_mPassword", &ProcessOptions::mOptions, &Options::mPassword);
    c.nestedProperty("mOptions_mElevationType", &ProcessOptions::mOptions, &Options::mElevationType);
    c.nestedProperty("mOptions_mApplicationFlags", &ProcessOptions::mOptions, &Options::mApplicationFlags);
}

} // namespace service::remote_process
