#pragma once
// Points the Qt application about to be made at a test's own X display; nothing when the
// display did not start, so that the tests can skip. The environment is that of a Qt program on
// the display (support/QtOnDisplay.h).

#include "support/QtOnDisplay.h"
#include "support/VirtualDisplay.h"

#include <cstdlib>

namespace test_support {

inline void pointQtAt(const VirtualDisplay& display)
{
    if (display.name().empty())
        return;
    for (const auto& [name, value] : qtOnDisplay(display.name()))
        ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace test_support
