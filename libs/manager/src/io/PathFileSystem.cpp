// The operations of a path that ask or change the file system. Tree removal and scanning never
// follow symbolic links: a link inside a tree is removed or skipped, never descended.

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/ModeNoFollow.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "time/Clock.h"
#include "tools/AsciiCase.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace hx::io {

namespace {

// Deeper trees are left in place; every level keeps one folder descriptor open.
constexpr int kMaxRemovalDepth = 512;

time_t toTime(struct tm utc)
{
    return timegm(&utc);
}

uint32_t permissionAttributes(mode_t mode)
{
    uint32_t attributes = 0;
    if (!(mode & S_IWUSR))
        attributes |= ATTRIBUTE_READONLY;
    if (mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        attributes |= ATTRIBUTE_EXECUTABLE;
    if ((mode & 0777) == 0777)
        attributes |= ATTRIBUTE_ACCESS_ALL;
    return attributes;
}

// Entry names of an open folder, without "." and "..".
std::deque<std::string> readNames(DIR* dir)
{
    std::deque<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    return names;
}

// The names on the way may come from a peer (a received folder): escaped, they start no record.
ErrorID refuseTooDeep(const std::string& pathText)
{
    FullLog(LogError) << "given path (\"" << printableText(pathText) << "\") is deeper than supported!" << std::endl;
    return hx_PathNameToLong;
}

// Empties the folder open as folderFd (which it closes), relative to that descriptor only; the
// folder's text only names a branch left too deep.
ErrorID removeTreeAt(int folderFd, const std::string& folderText, int depth, int* count)
{
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return hx_CouldNotOpenDirectory;
    }
    ErrorID result = NoError;
    for (const auto& name : readNames(dir)) {
        struct stat st {};
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = getLastError();
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const std::string childText = folderText + "/" + name;
            if (depth + 1 >= kMaxRemovalDepth) {
                result = refuseTooDeep(Path(childText, false).getPath());
                continue;
            }
            int child = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                result = hx_CouldNotOpenDirectory;
                continue;
            }
            result = removeTreeAt(child, childText, depth + 1, count);
            errno = 0;
            if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                result = getLastError();
            else if (count)
                ++*count;
            continue;
        }
        if (unlinkat(folderFd, name.c_str(), 0) != 0) {
            result = getLastError();
        } else {
            result = NoError;
            if (count)
                ++*count;
        }
    }
    closedir(dir);
    return result;
}

struct ScanWalk {
    Path::ScanCallback callback;
    void* user;
    uint64_t intervalMs;
    uint64_t lastReport;
    Path::ScanResult result;

    // False when the callback cancelled the walk.
    bool walk(const std::string& folder)
    {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return true;
        std::deque<std::string> names = readNames(dir);
        closedir(dir);
        for (const auto& name : names) {
            std::string entry = folder + "/" + name;
            struct stat st {};
            if (lstat(entry.c_str(), &st) != 0)
                continue;
            if (st.st_mode & S_IWUSR)
                result.attributesCleared |= ATTRIBUTE_READONLY;
            else
                result.attributesSet |= ATTRIBUTE_READONLY;
            if (S_ISDIR(st.st_mode)) {
                ++result.folders;
                if (!walk(entry))
                    return false;
            } else if (S_ISREG(st.st_mode)) {
                ++result.files;
                result.bytes += static_cast<uint64_t>(st.st_size);
            }
        }
        uint64_t now = time::time_ms();
        if (now - lastReport >= intervalMs) {
            lastReport = now;
            return callback(user, result, false);
        }
        return true;
    }
};

} // namespace

void Path::refreshIfNeeded()
{
    if (!mAttributesValid)
        refreshFlags();
}

void Path::refreshFlags()
{
    mAttributes = 0;
    mSize = -1;
    struct stat st {};
    if (stat(GetCanonicalPath_wo_Separator().c_str(), &st) == 0) {
        mAttributes = ATTRIBUTE_EXISTS;
        if (S_ISDIR(st.st_mode)) {
            mAttributes |= ATTRIBUTE_DIRECTORY;
            mSize = 0;
            if (mIsFile) {
                mIsFile = false;
                sealLastComponent();
            }
        } else if (S_ISREG(st.st_mode)) {
            mAttributes |= ATTRIBUTE_FILE;
            mSize = st.st_size;
            mIsFile = true;
        }
        mAttributes |= permissionAttributes(st.st_mode);
        gmtime_r(&st.st_mtime, &mModificationDate);
        gmtime_r(&st.st_ctime, &mCreationDate);
    }
    mAttributesValid = true;
    tryNotify();
}

void Path::tryNotify()
{
    static const struct tm zero {};
    bool changed = toTime(mModificationDate) != toTime(mNotifiedModificationDate);
    bool seenBefore = std::memcmp(&mNotifiedModificationDate, &zero, sizeof zero) != 0;
    // Recorded first: an observer that looks at the path again from its onChange hears of this
    // time once, not once more from every refresh it makes.
    mNotifiedModificationDate = mModificationDate;
    if (!changed || !seenBefore)
        return;
    threading::LockableGuard guard(&mNotifyList);
    // An observer may end watches from its onChange, its own or others': the walk goes over the
    // observers of its start, each only while it is still registered.
    const std::map<NotifyInterface*, Notify> registered(mNotifyList);
    for (const auto& [observer, what] : registered)
        if (mNotifyList.count(observer))
            observer->onChange(Notify::Changed);
}

uint32_t Path::getAttributes()
{
    refreshIfNeeded();
    return mAttributes;
}

const struct tm& Path::getModificationDate()
{
    refreshIfNeeded();
    return mModificationDate;
}

const struct tm& Path::getCreationDate()
{
    refreshIfNeeded();
    return mCreationDate;
}

int64_t Path::Length()
{
    refreshIfNeeded();
    return mSize;
}

ErrorID Path::setAttributes(uint32_t attributes)
{
    std::string target = GetCanonicalPath_wo_Separator();
    struct stat st {};
    if (stat(target.c_str(), &st) != 0)
        return hx_CouldNotOpenFile;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & ATTRIBUTE_READONLY) ? (mode & 07555) : (mode | S_IWUSR);
    mode = (attributes & ATTRIBUTE_EXECUTABLE) ? (mode | S_IXUSR) : (mode & 07666);
    if (attributes & ATTRIBUTE_ACCESS_ALL)
        mode |= (attributes & ATTRIBUTE_DIRECTORY) ? 0777 : 0666;
    dropCache();
    return chmod(target.c_str(), mode) == 0 ? NoError : hx_CouldNotWriteFile;
}

ErrorID Path::setModificationDate(const struct tm& utc)
{
    struct timeval times[2] {};
    gettimeofday(&times[0], nullptr);
    times[1].tv_sec = toTime(utc);
    dropCache();
    errno = 0;
    return utimes(GetCanonicalPath_wo_Separator().c_str(), times) == 0 ? NoError : getLastError();
}

// Whoever may write a folder on the way may have put a link there, or may put one once it was
// looked at, and lead the new folders, and whatever is put into them, into any folder of this
// user's; links of this user's own and of root's are followed (see resolveKeptFromOthers).
ErrorID Path::CreatePath()
{
    if (mComponents.empty())
        return hx_IsNoDirectory;
    const std::string target = GetCanonicalPath_wo_Separator();
    const bool reached = mIsFile ? isReachedKeptFromOthers(target) : resolveKeptFromOthers(target).has_value();
    if (!reached) {
        const ErrorID refused = getLastError();
        FullLog(LogError) << "ACE could not create path '" << printableText(target) << "' due to: " << refused
                          << " (another user's link or folder, a folder others may write to, or no folder, on the way)"
                          << std::endl;
        return refused;
    }
    return createFolders();
}

ErrorID Path::createFolders()
{
    refreshIfNeeded();
    if (mAttributes & ATTRIBUTE_DIRECTORY)
        return NoError;
    bool isExistingFile = (mAttributes & ATTRIBUTE_FILE) != 0;
    dropCache();
    Path parent = GetParent();
    ErrorID parentResult = parent.mComponents.empty() ? NoError : parent.createFolders();
    if (mIsFile || isExistingFile)
        return parentResult;
    if (parentResult != NoError) {
        FullLog(LogError) << "could not create path '" << printableText(GetCanonicalPath())
                          << "' due to: " << parentResult << std::endl;
        return parentResult;
    }
    errno = 0;
    // New folders keep mkdir's 0755 (less the umask) instead of copying a shared parent's
    // rights, so a world-writable parent does not make world-writable children.
    std::string target = GetCanonicalPath_wo_Separator();
    if (mkdir(target.c_str(), 0755) == 0) {
        giveOwnerFullAccess(target);
        return NoError;
    }
    ErrorID error = getLastError();
    struct stat st {};
    // Another process may have made the same folder meanwhile.
    if (errno == EEXIST && stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return NoError;
    FullLog(LogError) << "ACE could not create path '" << printableText(target) << "' due to: " << error
                      << std::endl;
    return error;
}

ErrorID Path::Remove(int* count, int depth)
{
    dropCache();
    if (depth >= kMaxRemovalDepth)
        return refuseTooDeep(getPath());
    std::string target = GetCanonicalPath_wo_Separator();
    struct stat st {};
    bool isLink = !mIsFile && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (mIsFile || isLink) {
        // A link given as folder is removed itself; what it points to stays.
        ErrorID result = removeFile(*this);
        if (result == NoError && count)
            ++*count;
        return result;
    }
    int folder = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT || errno == ENOTDIR ? hx_IsNoDirectory : hx_CouldNotOpenDirectory;
    ErrorID result = removeTreeAt(folder, target, depth, count);
    errno = 0;
    if (rmdir(target.c_str()) != 0)
        return getLastError();
    if (count)
        ++*count;
    return result;
}

ErrorID removeFile(Path& path)
{
    std::string target = path.GetCanonicalPath_wo_Separator();
    path.invalidateCache();
    errno = 0;
    // The folder's rights and sticky bit alone decide whether an entry may go, never its own
    // mode: making it writable for a second try could not help and would leave the file, or
    // the one a link shares, writable.
    return unlink(target.c_str()) == 0 ? NoError : getLastError();
}

ErrorID Path::ListDirectory(std::deque<std::string>& names)
{
    if (!(getAttributes() & ATTRIBUTE_DIRECTORY)) {
        refreshFlags();
        if (!(mAttributes & ATTRIBUTE_DIRECTORY))
            return hx_IsNoDirectory;
    }
    DIR* dir = opendir(GetCanonicalPath().c_str());
    if (!dir)
        return hx_CouldNotOpenDirectory;
    std::deque<std::string> found = readNames(dir);
    closedir(dir);
    names.insert(names.end(), found.begin(), found.end());
    return NoError;
}

ErrorID Path::scanDirectory(ScanCallback callback, void* user, uint64_t intervalMs)
{
    if (!(getAttributes() & ATTRIBUTE_DIRECTORY)) {
        refreshFlags();
        if (!(mAttributes & ATTRIBUTE_DIRECTORY))
            return hx_IsNoDirectory;
    }
    ScanWalk walk{callback, user, intervalMs, time::time_ms(), {}};
    if (!walk.walk(GetCanonicalPath_wo_Separator()))
        return hx_UserCanceldAction;
    callback(user, walk.result, true);
    return NoError;
}

bool Path::fileEquals(const std::string& otherText, uint32_t properties)
{
    Path other(otherText, true);
    if (GetCanonicalPath() == other.GetCanonicalPath())
        return true;
    if (properties & CMP_PATH)
        return false;
    if ((properties & CMP_NAME) && !hx::tools::equalsAsciiNoCase(GetFile(), other.GetFile()))
        return false;
    const uint32_t needFiles = CMP_SIZE | CMP_MODIFICATION_DATE | CMP_CREATION_DATE | CMP_VERSION;
    if (!(properties & needFiles))
        return true;
    if (!(getAttributes() & ATTRIBUTE_FILE) || !(other.getAttributes() & ATTRIBUTE_FILE))
        return false;
    if ((properties & CMP_SIZE) && Length() != other.Length())
        return false;
    if ((properties & CMP_MODIFICATION_DATE) && toTime(mModificationDate) != toTime(other.mModificationDate))
        return false;
    if ((properties & CMP_CREATION_DATE) && toTime(mCreationDate) != toTime(other.mCreationDate))
        return false;
    if (properties & CMP_VERSION)
        return getModuleVersion(GetCanonicalPath()) == getModuleVersion(other.GetCanonicalPath());
    return true;
}

void Path::registerNotify(NotifyInterface* observer, Notify what)
{
    threading::LockableGuard guard(&mNotifyList);
    mNotifyList[observer] = what;
}

void Path::unregisterNotify(NotifyInterface* observer)
{
    threading::LockableGuard guard(&mNotifyList);
    mNotifyList.erase(observer);
}

ErrorID CreatePath(const std::string& text, bool isFile)
{
    return Path(text, isFile).CreatePath();
}

ErrorID Remove(const std::string& text, bool isFile, int* count)
{
    errno = 0;
    return Path(text, isFile).Remove(count, 0);
}

bool fileEquals(const std::string& a, const std::string& b, uint32_t properties)
{
    return Path(a, true).fileEquals(b, properties);
}

bool exist(const std::string& text)
{
    return Path(text, false).existsAsFileOrFolder();
}

quint64 getDirOrFileSizeLocal(const QString& path, quint64& fileCount,
                              const boost::function<void(quint64, const std::string&)>& progress)
{
    QFileInfo info(path);
    if (info.isDir()) {
        quint64 total = 0;
        QDir folder(path);
        const auto filters = QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot;
        for (const QFileInfo& entry : folder.entryInfoList(filters, QDir::Unsorted))
            total += getDirOrFileSizeLocal(entry.absoluteFilePath(), fileCount, progress);
        return total;
    }
    ++fileCount;
    progress(fileCount, path.toUtf8().toStdString());
    return static_cast<quint64>(info.size());
}

} // namespace hx::io
