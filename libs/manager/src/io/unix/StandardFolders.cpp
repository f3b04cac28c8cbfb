// Standard folders, copy, move and trash, and the process-wide file settings of Linux.

#include "io/Path.h"
#include "io/CommandLineWords.h"
#include "io/unix/DesktopFolder.h"
#include "io/unix/InheritedFolders.h"
#include "io/unix/ModeNoFollow.h"
#include "io/unix/RegularFile.h"
#include "io/unix/SyncFolder.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/ProcessFolders.h"
#include "log/PrintableText.h"
#include "threading/Threads.h"
#include "tools/RandomPatterns.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx::io {

std::string Path::mUserDirectory;
std::string Path::mDesktopDirectory;
std::string Path::mDocumentsDirectory;
std::string Path::mRecentDocumentsDirectory;
std::string Path::mApplicationStorageDirectory;
std::string Path::mLocalApplicationStorageDirectory;
std::string Path::mCommonApplicationStorageDirectory;
std::string Path::mTempDirectory;
std::string Path::mInternetCacheDirectory;
std::string Path::mApplicationDirectory;
std::string Path::mProcessPathWithName;
std::string Path::mCommandLine;
std::string Path::mCommandLineArgs;
std::string Path::mLogFileName;

namespace {

const char* const kSharedRoot = "/var/lib/melko";
const char* const kSystemTemp = "/tmp/";
constexpr size_t kCopyBlock = 1024;

std::mutex gPrivateTempLock;
std::string gPrivateTempDirectory;

std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The executable's path when there is no Qt application object to ask.
// The program's path as the kernel names it, byte for byte: Qt decodes the name, and one in a
// folder whose name is no UTF-8 text (a Latin-1 one) would come back with a replacement
// character, naming a folder that does not exist. Qt's answer stands in where the kernel names
// none (a program file removed since its start).
std::string executablePath()
{
    if (char* resolved = ::realpath("/proc/self/exe", nullptr)) {
        const std::string path = resolved;
        std::free(resolved);
        return path;
    }
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path.toUtf8().toStdString();
}

// When target names an existing folder, the source's name inside it.
Path resolveTarget(const char* target, const Path& source)
{
    Path resolved(target, true);
    if (resolved.getAttributes() & ATTRIBUTE_DIRECTORY)
        resolved.SetFile(source.GetFile());
    return resolved;
}

void report(Path::ProgressCallback callback, void* user, const Path::Progress& progress, ErrorID result)
{
    if (callback)
        callback(user, progress, result, true);
}

ErrorID copyBytes(int from, int to, Path::Progress& progress)
{
    char buffer[kCopyBlock];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return hx_CouldNotReadFile;
        if (got == 0)
            return NoError;
        for (ssize_t written = 0; written < got;) {
            ssize_t put = write(to, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return hx_CouldNotWriteFile;
            written += put;
        }
        progress.done += static_cast<uint64_t>(got);
    }
}

// A copy's partial file beside its target: ".NAME.XXXXXXXX.part".
constexpr char cPartLetters[] = "~~~~~~~~";
constexpr char cPartSuffix[] = ".part";

// A copy holds its partial file locked from its making until it has the target's name, so a
// partial file no one holds was left by a copy that was killed (it may be as large as the
// file). Those of the target are removed before a new copy to it begins. The tidy asks for a
// shared lock, which the copy's exclusive one refuses as well: NFS grants an exclusive one only
// through a descriptor open for writing, and the tidy reads.
void removeAbandonedParts(const std::string& folder, const std::string& file)
{
    const std::string prefix = "." + file + ".";
    const std::size_t length = prefix.size() + sizeof cPartLetters - 1 + sizeof cPartSuffix - 1;
    std::deque<std::string> names;
    Path(folder, false).ListDirectory(names);
    for (const std::string& name : names) {
        if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(length - (sizeof cPartSuffix - 1), std::string::npos, cPartSuffix) != 0)
            continue;
        const std::string part = folder + name;
        const int fd = open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat facts {};
        if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && flock(fd, LOCK_SH | LOCK_NB) == 0)
            unlink(part.c_str());
        close(fd);
    }
}

// On a file system without the rename that replaces nothing (NFS answers EINVAL to every rename
// flag): a file takes the free name by a hard link, which fails on a name that is taken; a folder,
// which has none, by a rename over an empty folder made at the name, which fails when it is taken.
bool takeFreeNameByOtherMeans(const std::string& from, const std::string& target)
{
    struct stat facts {};
    if (lstat(from.c_str(), &facts) != 0)
        return false;
    if (!S_ISDIR(facts.st_mode)) {
        if (link(from.c_str(), target.c_str()) != 0)
            return false;
        unlink(from.c_str());
        return true;
    }
    if (mkdir(target.c_str(), 0700) != 0)
        return false;
    if (rename(from.c_str(), target.c_str()) == 0)
        return true;
    rmdir(target.c_str());
    return false;
}

// Gives the file or folder at from the target's name. With replace, a rename replaces what
// stands there. Without, a file made at that name since the caller looked is refused by the step
// itself: the rename that replaces nothing, or where there is none a step that fails on a name
// that is taken too.
bool takeName(const std::string& from, const std::string& target, bool replace)
{
    if (replace)
        return rename(from.c_str(), target.c_str()) == 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return (errno == EINVAL || errno == ENOSYS) && takeFreeNameByOtherMeans(from, target);
}

// Copies into a fresh neighbour of the target, which takes the target's name (takeName) only
// when the whole file arrived and is on the disk, so a failed copy or a power loss leaves no
// partial target and the copy never writes through a symbolic link planted at the target's
// name. replace tells whether a file at the target's name gives way or fails the copy.
// opened tells whether both files could be opened (the callback hears only of later failures).
ErrorID copyContents(const std::string& target, const std::string& source, Path::Progress& progress, bool& opened,
                     bool replace)
{
    opened = false;
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return hx_CouldNotOpenFile;
    struct stat sourceStat {};
    fstat(from, &sourceStat);
    Path targetPath(target, true);
    removeAbandonedParts(targetPath.GetDirectory(), targetPath.GetFile());
    std::string part = targetPath.GetDirectory() + "." + targetPath.GetFile() + "." + std::createUID(cPartLetters) +
                       cPartSuffix;
    int to = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        close(from);
        return hx_CouldNotWriteFile;
    }
    flock(to, LOCK_EX);
    opened = true;
    ErrorID result = copyBytes(from, to, progress);
    if (result == NoError) {
        fchmod(to, sourceStat.st_mode & 0777);
        struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        futimens(to, times);
        if (fsync(to) != 0)
            result = hx_CouldNotWriteFile;
    }
    close(from);
    // Takes its name before it is closed, which gives up its lock; its sync has told of every
    // failed write.
    if (result == NoError && !takeName(part, target, replace))
        result = hx_CouldNotWriteFile;
    if (result != NoError)
        unlink(part.c_str());
    close(to);
    if (result == NoError)
        syncFolderOf(target);
    return result;
}

// The home folder when HOME names none of this user's: the one the user database names, else
// the private runtime folder; never the shared temporary folder, where another local user could
// make the product's folders first and so choose the files it reads, such as the SFTP host key.
std::string homeWithoutEnvironment()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    std::string why;
    return OwnFolders::runtime(why);
}

// One line for a run of the same reason: the home is looked up again by every store.
void logHomeNotUsed(const std::string& why, const std::string& folder)
{
    static std::mutex lock;
    static std::string last;
    const std::string text = "Not using HOME (" + why + "), using " + (folder.empty() ? "/" : printableText(folder));
    std::lock_guard<std::mutex> hold(lock);
    if (text == last)
        return;
    last = text;
    std::cout << __FILE__ << "(" << __LINE__ << "): P-T: $" << std::hex << getpid() << "-$"
              << threading::GetCurrentThreadId() << std::dec << " : " << text << std::endl;
}

} // namespace

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    std::string why = "it is not set";
    if (home && isUsersOwnBaseFolder(home, why))
        return home;
    const std::string folder = homeWithoutEnvironment();
    logHomeNotUsed(why, folder);
    return folder;
}

void exportHomeFolder()
{
    dropForeignBaseFolders();
    dropForeignTemporaryFolder();
    dropInheritedCodePaths();
    dropInheritedBusesOfOthers();
    dropInheritedNetworkQtPlatforms();
    const char* given = std::getenv("HOME");
    const std::string home = homeFolder();
    if (home.empty())
        ::unsetenv("HOME");
    else if (!given || home != given)
        ::setenv("HOME", home.c_str(), 1);
    nameBaseFoldersForQt();
}

std::string sharedRootDirectory()
{
    const char* overridden = std::getenv("MELKO_SHARED_ROOT");
    return withSeparator(overridden && *overridden ? overridden : kSharedRoot);
}

void Path::Init()
{
    mUserDirectory = homeFolder() + "/";
    mApplicationStorageDirectory = mUserDirectory;
    mLocalApplicationStorageDirectory = mUserDirectory;
    mDocumentsDirectory = mUserDirectory;
    mDesktopDirectory = desktopFolderNamedWhole(desktopFolderOf(mUserDirectory));
    mTempDirectory = kSystemTemp;
    mInternetCacheDirectory = kSystemTemp;
    mCommonApplicationStorageDirectory = sharedRootDirectory();
    mCommandLine = getCommandLine();
    mApplicationDirectory = getApplicationDirectory();
    mProcessPathWithName = getProcessPathWithName();
}

void Path::Exit()
{
    std::lock_guard<std::mutex> guard(gPrivateTempLock);
    if (gPrivateTempDirectory.empty())
        return;
    Path(gPrivateTempDirectory, false).Remove(nullptr, 0);
    gPrivateTempDirectory.clear();
}

std::string Path::GetPrivateTempDirectory()
{
    std::lock_guard<std::mutex> guard(gPrivateTempLock);
    if (gPrivateTempDirectory.empty()) {
        // Named for this process, so that a later one can remove it when this one is killed
        // (with the copy of the SFTP server's host key in it).
        const std::string prefix = (mTempDirectory.empty() ? std::string(kSystemTemp) : mTempDirectory) + "melko-";
        std::string pattern = ProcessFolders::patternForNewFolder(prefix);
        if (OwnFolders::makeTemporary(pattern))
            gPrivateTempDirectory = pattern + "/";
    }
    return gPrivateTempDirectory;
}

const std::string& Path::GetSeparatorChars()
{
    static const std::string separators = "/";
    return separators;
}

ErrorID Path::ListRootDirectories(std::deque<std::string>& roots)
{
    roots.push_back("/");
    return NoError;
}

ErrorID Path::copyFile(const char* target, const char* source, ProgressCallback callback, void* user,
                       uint32_t flags)
{
    Path sourcePath(source, true);
    const uint32_t sameLocation = CMP_NAME | CMP_PATH | CMP_SIZE | CMP_MODIFICATION_DATE | CMP_CREATION_DATE;
    if (sourcePath.fileEquals(target, sameLocation))
        return NoError;
    Path targetPath = resolveTarget(target, sourcePath);
    Progress progress;
    if (!sourcePath.existsAsFileOrFolder()) {
        report(callback, user, progress, hx_FileDoesNotExists);
        return hx_FileDoesNotExists;
    }
    progress.total = static_cast<uint64_t>(sourcePath.Length());
    if ((flags & CMF_NO_OVERWRITE) && targetPath.getAttributes() & ATTRIBUTE_EXISTS)
        return hx_CouldNotWriteFile;
    bool opened = false;
    ErrorID result = copyContents(targetPath.GetCanonicalPath_wo_Separator(),
                                  sourcePath.GetCanonicalPath_wo_Separator(), progress, opened,
                                  !(flags & CMF_NO_OVERWRITE));
    if (!opened)
        return result;
    report(callback, user, progress, result);
    return result;
}

ErrorID Path::moveFile(const char* target, const char* source, ProgressCallback callback, void* user,
                       uint32_t flags)
{
    Path sourcePath(source, true);
    Path targetPath = resolveTarget(target, sourcePath);
    Progress progress;
    if (!sourcePath.existsAsFileOrFolder()) {
        report(callback, user, progress, hx_DoesNotExists);
        return hx_DoesNotExists;
    }
    if ((flags & CMF_NO_OVERWRITE) && targetPath.getAttributes() & ATTRIBUTE_EXISTS)
        return hx_CouldNotWriteFile;
    errno = 0;
    // Without overwriting, the move itself refuses an existing target (no gap after the test).
    const ErrorID result = takeName(sourcePath.GetCanonicalPath_wo_Separator(),
                                    targetPath.GetCanonicalPath_wo_Separator(), !(flags & CMF_NO_OVERWRITE))
                               ? NoError
                               : hx_CouldNotWriteFile;
    report(callback, user, progress, result);
    return result;
}

ErrorID Path::MoveToTrash()
{
    std::string trash = mUserDirectory + ".Trash";
    // A umask that takes the owner's own bits (277) would leave a trash nothing can be moved to.
    if (mkdir(trash.c_str(), 0700) == 0)
        giveOwnerFullAccess(trash);
    else if (errno != EEXIST)
        return getLastError();
    Path trashFolder(trash, false);
    if (!(trashFolder.getAttributes() & ATTRIBUTE_DIRECTORY))
        return hx_IsNoDirectory;
    // An item of the same name already in the trash is kept: the new one gets a number.
    std::string name = Path(GetCanonicalPath_wo_Separator(), true).GetFile();
    std::string target = trashFolder.GetCanonicalPath() + name;
    for (int n = 2; Path(target, true).getAttributes() & ATTRIBUTE_EXISTS; ++n)
        target = trashFolder.GetCanonicalPath() + name + " " + std::to_string(n);
    dropCache();
    return moveFile(target.c_str(), GetCanonicalPath_wo_Separator().c_str(), nullptr, nullptr, CMF_NO_OVERWRITE);
}

ErrorID createSharedFolders(const std::string& folder)
{
    std::deque<Path> missing;
    for (Path at(folder, false); at.componentCount() > 0 && !(at.getAttributes() & ATTRIBUTE_EXISTS);
         at = at.GetParent())
        missing.push_front(at);
    // No folder is made where another user's link on the way leads, or where he may swap a
    // folder on the way for one.
    if (!missing.empty() && !resolveKeptFromOthers(missing.front().GetCanonicalPath_wo_Separator()))
        return getLastError();
    for (const Path& create : missing) {
        const std::string name = create.GetCanonicalPath_wo_Separator();
        errno = 0;
        if (mkdir(name.c_str(), 0755) == 0) {
            changeModeNoFollow(name, 0755);
            continue;
        }
        const ErrorID error = getLastError();
        struct stat made {};
        // Another process may have made it meanwhile: then it is not ours to change.
        if (errno == EEXIST && stat(name.c_str(), &made) == 0 && S_ISDIR(made.st_mode))
            continue;
        return error;
    }
    return NoError;
}

void allowRdWrAccessByEverybody(const std::string& path, bool isFile)
{
    Path folder(path, isFile);
    if (isFile) {
        if (folder.getAttributes() & ATTRIBUTE_FILE)
            changeModeNoFollow(folder.GetCanonicalPath_wo_Separator(), 0644);
        folder = folder.GetParent();
    }
    if (!(folder.getAttributes() & ATTRIBUTE_DIRECTORY))
        CreatePath(folder.GetCanonicalPath(), false);
    changeModeNoFollow(folder.GetCanonicalPath_wo_Separator(), 0755);
}

void allowRdAccessByEverybody(const std::string&, bool) {}

std::string getApplicationDirectory()
{
    const std::string program = executablePath();
    return withSeparator(program.substr(0, program.rfind('/') + 1));
}

std::string getProcessPathWithName()
{
    return executablePath();
}

std::vector<std::string> getCommandLineWords()
{
    // The kernel's copy, not the Qt application's list: the client builds its application
    // without the arguments, and a process that has none yet has its words all the same.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0');)
        words.push_back(word);
    return words;
}

std::string getCommandLine()
{
    std::string line;
    for (const std::string& word : getCommandLineWords())
        line += " " + word;
    return line;
}

} // namespace hx::io

namespace hx {

void FixFileLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 2000 : std::min<rlim_t>(limit.rlim_max, 2000);
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
            return;
    }
    std::cout << "setrlimit failed!!" << std::endl;
}

} // namespace hx
