#pragma once
// The Qt application of a test program that needs one (offscreen, as the test runner sets it):
// made with the runtime before the first test and released after the last. Include it in one
// file of the program only, because of the sanitizer hooks, and register it there with
// testing::AddGlobalTestEnvironment.

#include "LibraryLifetime.h"
#include "private/MelkoApplication.h"

#include <gtest/gtest.h>

#include <string>

// Qt's platforms never free the screens they create with the Qt application, and under X the
// font configuration library and the session bus thread keep what they last read; full
// allocation stacks let the leak check tell those leaks from ours.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

namespace test_support {

class QtApplicationEnvironment : public testing::Environment {
public:
    explicit QtApplicationEnvironment(const std::string& name) : mName(name) {}
    void SetUp() override
    {
        hx::MelkoApplication::GetDynamicSingletonPtr(mName);
        hx::InitializeManager();
    }
    void TearDown() override
    {
        hx::ReleaseManager();
        hx::MelkoApplication::ReleaseSingleton();
    }

private:
    std::string mName;
};

} // namespace test_support
