#pragma once
// The library started for one test with its log copied to the standard output, which the
// test reads back; the shared root points at a private folder so no stored logging options
// apply.

#include "support/TempFolder.h"

#include <cstddef>
#include <string>

namespace test_support {

class ConsoleLog {
public:
    // Starts the library with "--enableLog 4 <level>" and begins capturing.
    explicit ConsoleLog(int level = 4);
    // Ends a capture still running and releases the library.
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // What was written since the start or the last call; capturing goes on.
    std::string take();
    // The same, but capturing ends: what follows, the test's own failure messages among it,
    // reaches the standard output again. The library stays started.
    std::string stop();

private:
    TempFolder mRoot;
    EnvGuard mSharedRoot{"MELKO_SHARED_ROOT"};
    TempFolder mCaptureFolder;
    const std::string mCapture = mCaptureFolder / "standard-output.txt";
    int mSavedOutput = -1;
    std::size_t mTaken = 0;
};

} // namespace test_support
