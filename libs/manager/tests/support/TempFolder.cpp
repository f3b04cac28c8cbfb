#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>

namespace test_support {

TempFolder::TempFolder()
{
    std::string pattern = "/tmp/melko-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Folders a test made read-only must be writable again before they can be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    chmod(mPath.c_str(), 0700);
    std::filesystem::remove_all(mPath, ignored);
}

EnvGuard::EnvGuard(const char* name) : mName(name)
{
    if (const char* value = std::getenv(name)) {
        mOld = value;
        mWasSet = true;
    }
}

EnvGuard::~EnvGuard()
{
    if (mWasSet)
        setenv(mName, mOld.c_str(), 1);
    else
        unsetenv(mName);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool existsNoFollow(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace test_support
