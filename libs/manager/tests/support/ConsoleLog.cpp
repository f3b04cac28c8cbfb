#include "support/ConsoleLog.h"

#include "LibraryLifetime.h"
#include "command_line/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {

ConsoleLog::ConsoleLog(int level)
{
    setenv("MELKO_SHARED_ROOT", mRoot.path().c_str(), 1);
    hx::commandLineInterface::globalInstance(("--enableLog 4 " + std::to_string(level)).c_str());
    testing::internal::CaptureStdout();
    mCapturing = true;
    hx::InitializeManager();
}

ConsoleLog::~ConsoleLog()
{
    if (mCapturing)
        testing::internal::GetCapturedStdout();
    while (hx::IsManagerInitialized())
        hx::ReleaseManager();
}

std::string ConsoleLog::take()
{
    std::string text = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return text;
}

std::string ConsoleLog::stop()
{
    if (!mCapturing)
        return {};
    mCapturing = false;
    return testing::internal::GetCapturedStdout();
}

} // namespace test_support
