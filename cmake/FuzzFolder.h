#pragma once
// A private folder for a fuzz target's process ("<temporary folder>/<name>-XXXXXX"), removed
// with all it holds when the process ends. The temporary folder is TMPDIR's, else /tmp: a
// replay of the corpus, which runs with every test run, gets a TMPDIR of its own that must be
// empty when it ends.
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

class FuzzFolder {
public:
    explicit FuzzFolder(const std::string& name)
    {
        const char* base = ::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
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
