#pragma once
// The fixture of the end-to-end tests that start the client as an unattended remote host: they
// run only under the test connection server, on a fresh server, with an X display of their own.
// A derived SetUp goes on only while this one neither skipped nor failed.

#include "e2e/VirtualDisplay.h"
#include "e2e/ConnectionServerAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {

class HostDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
        ASSERT_FALSE(display.name().empty()) << display.failure();
        ASSERT_TRUE(freshServer());
    }
    bool readyForMore() const { return !IsSkipped() && !HasFailure(); }

    VirtualDisplay display;
};

} // namespace test_support
