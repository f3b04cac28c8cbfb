#include "io/unix/OwnFolders.h"

#include "io/unix/InheritedFolders.h"
#include "io/unix/ModeNoFollow.h"
#include "io/unix/TemporaryFolder.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

// An absolute folder named by the environment; relative ones are ignored, as the base
// directory specification asks.
std::string absoluteFolderOf(const char* name)
{
    const char* value = std::getenv(name);
    std::string folder = value && *value == '/' ? value : std::string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// "melko-runtime" in the user's cache folder; empty with the reason when it cannot be had.
std::string privateCacheFolder(std::string& why)
{
    const std::string cache = absoluteFolderOf("XDG_CACHE_HOME");
    if (!cache.empty())
        return OwnFolders::make(cache, {"melko-runtime"}, OwnFolders::cOpenToOthers, why);
    const std::string home = absoluteFolderOf("HOME");
    if (home.empty()) {
        why = "neither XDG_CACHE_HOME nor HOME names a folder";
        return std::string();
    }
    const std::string cacheFolder = OwnFolders::make(home, {".cache"}, OwnFolders::cWritableByOthers, why);
    if (cacheFolder.empty())
        return cacheFolder;
    return OwnFolders::make(cacheFolder, {"melko-runtime"}, OwnFolders::cOpenToOthers, why);
}

// The folder is looked up often (the single-instance guard on every check): one line per
// change of the situation is enough.
void logOnce(const std::string& text)
{
    static std::mutex lock;
    static std::string last;
    std::lock_guard<std::mutex> hold(lock);
    if (text == last)
        return;
    last = text;
    FullLog(LogError).site("libs/manager/src/io/unix/OwnFolders", __LINE__) << text << std::endl;
}

// Whether path (followed through a link when asked) is a folder of this user without any of the
// forbidden mode bits; the reason, naming it as name, when not. Every reason names its folder
// escaped: the folders come from the environment, and the reasons go into log lines.
bool isOwnFolder(const std::string& name, const std::string& path, bool follow, unsigned forbidden, std::string& why)
{
    struct stat facts {};
    if ((follow ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts)) != 0)
        why = printableText(name) + " cannot be read";
    else if (!S_ISDIR(facts.st_mode))
        why = printableText(name) + " is not a folder";
    else if (facts.st_uid != ::geteuid())
        why = printableText(name) + " belongs to another user";
    else if ((facts.st_mode & forbidden) != 0)
        why = printableText(name) +
              ((facts.st_mode & forbidden & 055) ? " is open to others" : " may be written by others");
    else
        return true;
    return false;
}

// A link of this user whose target passes the checks of a folder of its own; the reason when not.
bool isOwnLink(const std::string& path, const struct stat& link, unsigned forbidden, std::string& why)
{
    if (link.st_uid == ::geteuid())
        return isOwnFolder("the target of " + path, path, true, forbidden, why);
    why = printableText(path) + " is a link of another user";
    return false;
}

// A folder of this user's own, or a link of this user's own to one: dotfile managers and moved
// caches put such links in place of the configuration, autostart and cache folders.
bool isOwnPart(const std::string& path, unsigned forbidden, std::string& why)
{
    if (struct stat link {}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return isOwnLink(path, link, forbidden, why);
    return isOwnFolder(path, path, false, forbidden, why);
}

// Whether this process can make files in the folder: a read-only or full file system, or a
// folder closed to the process itself, would leave every lock file and socket unmade.
bool isWritable(const std::string& path, std::string& why)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    why = printableText(path) + " cannot be written (" + std::strerror(errno) + ")";
    return false;
}

// A folder of this user's own, closed to others, that an earlier start under such a umask left
// without some of the owner's bits (0500 under 277): its lock files and sockets could not be
// made, now or at any later start. One that others may read was not made so but set so by its
// owner, and a link is left as it is: its target is not this folder's to mend.
void restoreOwnersBits(const std::string& path)
{
    if (struct stat facts {}; ::lstat(path.c_str(), &facts) == 0 && (facts.st_mode & 0077) == 0)
        giveOwnerFullAccess(path);
}

} // namespace

bool OwnFolders::makePrivate(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0)
        return false;
    giveOwnerFullAccess(path);
    return true;
}

bool OwnFolders::isOwn(const std::string& path, unsigned forbidden, std::string& why)
{
    return isOwnFolder(path, path, false, forbidden, why);
}

std::string OwnFolders::make(const std::string& base, const std::vector<std::string>& parts, unsigned forbidden,
                             std::string& why)
{
    std::string path = base;
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            why = "bad folder name " + printableText(part);
            return std::string();
        }
        path += (path.empty() || path.back() != '/' ? "/" : "") + part;
        if (!makePrivate(path) && errno != EEXIST) {
            why = printableText(path) + " cannot be made";
            return std::string();
        }
        if (!isOwnPart(path, forbidden, why))
            return std::string();
        restoreOwnersBits(path);
    }
    return path;
}

bool OwnFolders::makeMissingPrivate(const std::string& path)
{
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0)
        return S_ISDIR(facts.st_mode);
    if (path.size() < 2 || path[0] != '/')
        return false;
    const size_t slash = path.rfind('/');
    if (slash > 0 && !makeMissingPrivate(path.substr(0, slash)))
        return false;
    return makePrivate(path) || errno == EEXIST;
}

bool OwnFolders::makeTemporary(std::string& pattern)
{
    if (!::mkdtemp(pattern.data()))
        return false;
    giveOwnerFullAccess(pattern);
    return true;
}

std::string OwnFolders::runtime(std::string& why)
{
    const std::string uid = std::to_string(::geteuid());
    std::string given = absoluteFolderOf("XDG_RUNTIME_DIR");
    if (given.empty())
        given = "/run/user/" + uid;
    // Whoever owns a folder on the way may rename the runtime folder away, and with it the locks
    // that keep a second client of the same mode from running.
    if (isOwn(given, cOpenToOthers, why) && isUsersOwnBaseFolder(given, why) && isWritable(given, why))
        return given;
    const std::string shared = make(temporaryFolder(), {"melko-" + uid}, cOpenToOthers, why);
    if (!shared.empty() && isWritable(shared, why))
        return shared;
    // Another user took the name first, or the folder cannot be written: every process of
    // this user moves to the same private place instead.
    const std::string refused = why;
    const std::string fallback = privateCacheFolder(why);
    logOnce("the private runtime folder cannot be used: " + refused + "; " +
            (fallback.empty() ? "no private fallback either: " + why
                              : "using " + printableText(fallback) + " instead"));
    if (fallback.empty())
        why = refused + "; " + why;
    return fallback;
}

std::string OwnFolders::userConfigFolder()
{
    if (std::string config = absoluteFolderOf("XDG_CONFIG_HOME"); !config.empty())
        return config;
    const std::string home = absoluteFolderOf("HOME");
    return home.empty() ? home : (home == "/" ? "" : home) + "/.config";
}

std::string OwnFolders::userConfig(const std::vector<std::string>& parts, std::string& why)
{
    const std::string config = userConfigFolder();
    if (config == "/")
        why = "the configuration folder cannot be /";
    if (config.size() < 2)
        return std::string();
    const size_t slash = config.rfind('/');
    std::vector<std::string> below{config.substr(slash + 1)};
    below.insert(below.end(), parts.begin(), parts.end());
    return make(slash == 0 ? "/" : config.substr(0, slash), below, cWritableByOthers, why);
}

} // namespace hx::io
