// The interface's typefaces after the system's font configuration was read beside the start-up.
#include "app_elements/SharedAppElements.h"
#include "support/OffscreenQt.h"
#include "tools/Fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
