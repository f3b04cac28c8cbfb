#pragma once
// The Qt application of a test program that needs one (offscreen, as the test runner sets it):
// made with the runtime before the first test and released after the last. Include it in one
// file of the program only, because of the sanitizer hooks, and register it there with
// testing::AddGlobalTestEnvironment.

#include "LibraryLifetime.h"
#include "private/MelkoApplication.h"
#include "support/QtSanitizerHooks.h"

#include <gtest/gtest.h>

#include <string>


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
