#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

namespace {

// Folders a test made read-only must be writable again before they can be emptied.
void makeFoldersWritable(const std::string& path)
{
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    chmod(path.c_str(), 0700);
}

void removeFolder(const std::string& path)
{
    // A program a test started may still make a file in the folder while it is being emptied,
    // and the folder is not empty when its own turn comes: it is emptied again.
    std::error_code ignored;
    for (int attempt = 0; attempt < 3 && std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
         ++attempt) {
        makeFoldersWritable(path);
        std::filesystem::remove_all(path, ignored);
    }
}

// The folders of the TempFolders alive, each with the process that made it. A process that
// leaves through exit without unwinding its stack (a death test's child) ends this list, which
// then removes its own. A forked child has a copy of its parent's list and leaves those folders
// to the parent.
class LiveFolders {
public:
    ~LiveFolders() { removeOwn(); }

    void add(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mOwners[path] = getpid();
    }
    void forget(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mOwners.erase(path);
    }
    void removeOwn()
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (auto it = mOwners.begin(); it != mOwners.end();) {
            if (it->second != getpid()) {
                ++it;
                continue;
            }
            removeFolder(it->first);
            it = mOwners.erase(it);
        }
    }

private:
    std::mutex mLock;
    std::map<std::string, pid_t> mOwners;
};

LiveFolders& liveFolders()
{
    static LiveFolders folders;
    return folders;
}

} // namespace

std::string tempFoldersParent()
{
    const char* parent = std::getenv(cTempFoldersParentVariable);
    return parent && *parent ? parent : "/tmp";
}

TempFolder::TempFolder() : TempFolder(tempFoldersParent()) {}

TempFolder::TempFolder(const std::string& parent) : mOwner(getpid())
{
    std::string pattern = parent + "/melko-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
    liveFolders().add(mPath);
}

TempFolder::~TempFolder()
{
    // A forked child that calls exit ends its static TempFolders too: the folders are its parent's.
    if (getpid() != mOwner)
        return;
    liveFolders().forget(mPath);
    removeFolder(mPath);
}

void removeTempFolders()
{
    liveFolders().removeOwn();
}

void exitRemovingTempFolders(int status)
{
    removeTempFolders();
    _exit(status);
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

bool handFolderTo(const std::string& path, uid_t owner, mode_t mode, std::optional<gid_t> group)
{
    return chown(path.c_str(), owner, group.value_or(owner)) == 0 && chmod(path.c_str(), mode) == 0;
}

} // namespace test_support
