#pragma once
// Test helpers of the file-system tests: a private folder for one test, removed with
// everything in it when the test ends, file helpers and an environment guard.

#include <optional>
#include <string>

#include <sys/types.h>

namespace test_support {

// Names a folder that the TempFolders of a test program started with it are made in, /tmp
// without. A parent that kills such a child, as a crash would end it, removes the folder when
// the child has gone, and with it whatever the child could not remove itself.
constexpr const char* cTempFoldersParentVariable = "MELKO_TEST_TEMP_FOLDERS_IN";

class TempFolder {
public:
    // In the folder cTempFoldersParentVariable names, else in /tmp.
    TempFolder();
    explicit TempFolder(const std::string& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without trailing separator.
    const std::string& path() const { return mPath; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
    pid_t mOwner;
};

// The folder a TempFolder() is made in.
std::string tempFoldersParent();

// Removes now the folders of the TempFolders this process made and still holds. A death test's
// child that gives up root's rights calls it first: as another user it could remove none of
// them, and its parent knows nothing of them.
void removeTempFolders();
// Ends the process at once with the status, as _exit does, after removing the folders of the
// TempFolders it made and still holds: a death test's child ends so, and never reaches their
// destructors. (A process that calls exit has them removed as well.)
[[noreturn]] void exitRemovingTempFolders(int status);

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* mName;
    std::string mOld;
    bool mWasSet = false;
};

// Writes the text as the whole file.
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
bool existsNoFollow(const std::string& path);
// The permission bits of the path itself (a link is not followed).
unsigned modeOf(const std::string& path);
// Debian's "users" group, which many accounts share.
constexpr gid_t cGroupOfManyUsers = 100;
// Gives the folder to the owner (its group the owner's id too, unless another is given) with the
// mode; false when either step failed. Another user's folders are made this way, by root.
bool handFolderTo(const std::string& path, uid_t owner, mode_t mode, std::optional<gid_t> group = std::nullopt);

} // namespace test_support
