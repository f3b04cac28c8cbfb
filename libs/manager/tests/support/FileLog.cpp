#include "support/FileLog.h"

#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"

#include <cstdlib>

namespace test_support {

FileLog::FileLog(int level)
{
    setenv("MELKO_SHARED_ROOT", mRoot.path().c_str(), 1);
    hx::commandLineInterface::globalInstance(
        ("--enableLog 2 " + std::to_string(level) + " " + (mRoot / "melko.txt")).c_str());
    hx::InitializeManager();
}

void FileLog::release()
{
    while (hx::IsManagerInitialized())
        hx::ReleaseManager();
    hx::commandLineInterface::globalInstance("");
}

} // namespace test_support
