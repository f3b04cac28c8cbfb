#pragma once
// Screenshot tests run their pictures in a child run of the test program on an X display of
// their own (Xvfb) with openbox as window manager, so that windows get real frames, stacking and
// exposure; the child reads the environment variable it is given to know its role.
#include <string>

namespace test_support {

// Starts the display and openbox, reruns testCase with childVariable=1 and the X platform, and
// answers the child's exit code; a failure to start either is a gtest failure and answers -1.
// The child's environment is that of a Qt program on the display (support/QtOnDisplay.h). The
// display's one screen is 1024x768 unless screen gives Xvfb another ("800x600x24").
int rerunUnderWindowManager(const std::string& testCase, const std::string& childVariable,
                            const std::string& screen = "1024x768x24");

} // namespace test_support
