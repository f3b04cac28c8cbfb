#pragma once
// The interface's two bundled typefaces, added for as long as the object lives as the start-up
// adds them: without them the views' faces fall back to the system's, which are narrower, and
// what fits in a test need not fit in the program.

#include "tools/Fonts.h"

#include <gtest/gtest.h>

namespace test_support {

class InterfaceFonts {
public:
    InterfaceFonts() { EXPECT_TRUE(tools::addInterfaceFonts()) << "the bundled typefaces are added"; }
    ~InterfaceFonts() { tools::removeInterfaceFonts(); }
    InterfaceFonts(const InterfaceFonts&) = delete;
    InterfaceFonts& operator=(const InterfaceFonts&) = delete;
};

} // namespace test_support
