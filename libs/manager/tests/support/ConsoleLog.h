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

// The text of the first record written at `site` ("<source>(<line>)"), its head cut off; a
// note that names the site when no record has it.
std::string recordAt(const std::string& written, const std::string& site);

// A child forked from this process has none of its threads, so the release of a ConsoleLog in
// it that ends the library waits for ever for the timer's or the thread pool's thread that an
// earlier test left running outside any hold of the library (an RPC server makes the timer on
// its own). Called before such a fork, this ends them here, as the next release of the library
// in this process would have; while the library is held, it does nothing.
void endLibraryThreadsLeftOutsideItsHold();

} // namespace test_support
