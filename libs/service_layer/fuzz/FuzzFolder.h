#pragma once
// A private folder in /tmp for a fuzz target's process ("/tmp/<name>-XXXXXX"), removed with
// all it holds when the process ends: a replay of the corpus runs with every test run.
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

class FuzzFolder {
public:
    explicit FuzzFolder(const std::string& name)
    {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};
