#pragma once
// A known picture on an X display and an independent viewer that checks it: the tests of the
// VNC server program draw an 8 × 8 checkerboard on the display's root window and compare what
// `vncsnapshot` (a viewer that is not this project's) receives with it.

#include "support/TempFolder.h"

#include <string>

namespace test_support {

// Runs a command line of the test's own; its exit status.
int runCommand(const std::string& command);

// Tiles the root window of $DISPLAY with 8 × 8 squares, red where ((x / 8) + (y / 8)) is even,
// blue elsewhere.
bool drawPattern(const TempFolder& folder);

// Where the picture (a 640 × 480 JPEG) differs from the pattern, at the middle of every square
// but those under the pointer, which stands in the middle of the screen and which TigerVNC
// draws into the picture.
int patternMismatches(const std::string& jpeg);

// vncsnapshot at 127.0.0.1:port, with the password in its file form, writing the picture; its
// exit status.
int snapshot(const TempFolder& folder, int port, const std::string& password, const std::string& picture);

} // namespace test_support
