#pragma once
// The library started for one test with its log written to a file in a private folder, which
// the test reads back; the shared root points there too, so no stored logging options apply.

#include "support/TempFolder.h"

#include <string>

namespace test_support {

class FileLog {
public:
    // Starts the library with "--enableLog 2 <level> <folder>/melko.txt".
    explicit FileLog(int level = 31);
    ~FileLog() { release(); }
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    const std::string& folder() const { return mRoot.path(); }
    // Releases the library, which writes out what the log still holds.
    void release();
    // The log file's text (complete after release).
    std::string text() const { return readFile(mRoot / "melko.txt"); }

private:
    TempFolder mRoot;
    EnvGuard mSharedRoot{"MELKO_SHARED_ROOT"};
};

} // namespace test_support
