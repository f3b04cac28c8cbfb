#include "io/unix/ProcessFolders.h"

#include "io/Path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx::io {

namespace {

// mkdtemp's random part; a longer id than this many digits is no process id.
constexpr size_t kRandomCharacters = 6;
constexpr size_t kMostIdDigits = 9;

bool isDigitOfId(char c)
{
    return c >= '0' && c <= '9';
}

bool isRandomCharacter(char c)
{
    return isDigitOfId(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The id in "<namePrefix><id><separator><six random characters>", written as the pattern
// writes it (no leading zero); 0 for any other name.
pid_t ownerNamed(const std::string& name, const std::string& namePrefix)
{
    if (namePrefix.empty() || name.compare(0, namePrefix.size(), namePrefix) != 0)
        return 0;
    const size_t idStart = namePrefix.size();
    const size_t idEnd = name.find(namePrefix.back(), idStart);
    if (idEnd == std::string::npos || idEnd == idStart || idEnd - idStart > kMostIdDigits || name[idStart] == '0' ||
        name.size() != idEnd + 1 + kRandomCharacters)
        return 0;
    pid_t id = 0;
    for (size_t i = idStart; i < idEnd; ++i) {
        if (!isDigitOfId(name[i]))
            return 0;
        id = id * 10 + (name[i] - '0');
    }
    for (size_t i = idEnd + 1; i < name.size(); ++i)
        if (!isRandomCharacter(name[i]))
            return 0;
    return id;
}

bool hasEnded(pid_t id)
{
    return id != ::getpid() && ::kill(id, 0) != 0 && errno == ESRCH;
}

bool isThisProcess(pid_t id)
{
    return id == ::getpid();
}

// A folder itself (not a link to one) that belongs to this user.
bool isFolderOfThisUser(int parent, const char* name)
{
    struct stat info {};
    return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
}

// Removes the folders of prefix's form whose owner is chosen.
void removeFoldersOf(const std::string& prefix, bool (*chosen)(pid_t))
{
    const size_t slash = prefix.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = prefix.substr(0, slash + 1);
    const std::string namePrefix = prefix.substr(slash + 1);
    DIR* shared = ::opendir(folder.c_str());
    if (!shared)
        return;
    while (const dirent* entry = ::readdir(shared)) {
        const pid_t owner = ownerNamed(entry->d_name, namePrefix);
        // Nobody else can rename a folder of this user in the sticky shared folder, so the one
        // checked is the one removed; the removal itself never descends through a link.
        if (owner > 0 && chosen(owner) && isFolderOfThisUser(::dirfd(shared), entry->d_name))
            Path(folder + entry->d_name, false).Remove(nullptr, 0);
    }
    ::closedir(shared);
}

// Both are made before the exit handler is registered, so they outlive its call.
std::mutex& exitLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& prefixesRemovedAtExit()
{
    static std::vector<std::string> prefixes;
    return prefixes;
}

void removeOwnFolders()
{
    std::lock_guard<std::mutex> hold(exitLock());
    for (const std::string& prefix : prefixesRemovedAtExit())
        removeFoldersOf(prefix, isThisProcess);
}

void removeAtExit(const std::string& prefix)
{
    std::lock_guard<std::mutex> hold(exitLock());
    std::vector<std::string>& prefixes = prefixesRemovedAtExit();
    if (std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end())
        return;
    if (prefixes.empty() && std::atexit(removeOwnFolders) != 0)
        return;
    prefixes.push_back(prefix);
}

} // namespace

std::string ProcessFolders::patternForNewFolder(const std::string& prefix)
{
    removeFoldersOf(prefix, hasEnded);
    removeAtExit(prefix);
    return prefix + std::to_string(::getpid()) + prefix.back() + "XXXXXX";
}

} // namespace hx::io
