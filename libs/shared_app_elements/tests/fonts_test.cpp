// The interface's typefaces after the system's font configuration was read beside the start-up.
#include "app_elements/SharedAppElements.h"
#include "support/OffscreenQt.h"
#include "tools/Fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sched.h>

namespace {

TEST(InterfaceFonts, AreAddedOnceTheFontConfigurationReadBesideTheStartHasEnded)
{
    tools::startReadingFontConfiguration();
    tools::startReadingFontConfiguration();
    test_support::offscreenApplication();
    app_elements::InitializeSharedAppElements();

    ASSERT_TRUE(tools::addInterfaceFonts());
    EXPECT_FALSE(tools::interfaceFontFamilies().light.isEmpty());
    EXPECT_FALSE(tools::interfaceFontFamilies().bold.isEmpty());

    tools::removeInterfaceFonts();
    app_elements::ReleaseSharedAppElements();
}

// The reader leaves its starter's core to the starter; in a process allowed a single core it
// reads there all the same.
TEST(InterfaceFontsDeathTest, AreAddedInAProcessAllowedASingleCore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(::sched_getcpu(), &one);
            if (::sched_setaffinity(0, sizeof one, &one) != 0)
                std::exit(2);
            tools::startReadingFontConfiguration();
            test_support::offscreenApplication();
            app_elements::InitializeSharedAppElements();
            std::exit(tools::addInterfaceFonts() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Nothing waits for the read here: the process's end does, instead of ending with a thread that
// is still running.
TEST(InterfaceFontsDeathTest, AProcessThatEndsWhileTheConfigurationIsReadEndsWithItsOwnCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tools::startReadingFontConfiguration();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
