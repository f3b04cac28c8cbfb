#include "ftp/SftpTransfer.h"

#include "ftp/SftpConnection.h"
#include "ftp/TransferFileNames.h"

#include "delegate/QueuedCalls.h"
#include "io/unix/ModeNoFollow.h"
#include "io/unix/RegularFile.h"
#include "io/unix/SyncFolder.h"
#include "io/unix/WriteAll.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace service::ftp {
namespace {

using Order = SFTP_ClientService::TransferInformation;

constexpr long cFilePermissions = 0644;
constexpr long cDirectoryPermissions = 0755;
// Read, write and execute for owner, group and others: a copy takes no set-id or sticky bit.
constexpr mode_t cPermissionBits = 0777;
constexpr mode_t cNewFileBits = 0666;
constexpr int cPartialNameAttempts = 100;
constexpr std::size_t cListingNameSize = 1024;
constexpr std::size_t cMeasuringNameSize = 512;

// A remote file or directory handle, closed when it goes unless it was closed before.
class RemoteHandle {
public:
    RemoteHandle(SftpConnection& connection, const std::string& path, unsigned long flags, long mode, int type)
        : mConnection(connection), mHandle(connection.call([&] {
              return libssh2_sftp_open_ex(connection.sftp(), path.data(), unsigned(path.size()), flags, mode, type);
          }))
    {
    }
    ~RemoteHandle() { close(); }
    RemoteHandle(const RemoteHandle&) = delete;
    RemoteHandle& operator=(const RemoteHandle&) = delete;

    explicit operator bool() const { return mHandle != nullptr; }
    // Runs a libssh2 call on the handle as one of the connection's calls.
    template <typename Call>
    auto call(Call&& libssh2Call) const
    {
        return mConnection.call([&] { return libssh2Call(mHandle); });
    }
    // False when the server refuses the close: a server may report a write error only then. The
    // handle is gone either way.
    bool close()
    {
        LIBSSH2_SFTP_HANDLE* const handle = std::exchange(mHandle, nullptr);
        return !handle || mConnection.call([handle] { return libssh2_sftp_close_handle(handle); }) == 0;
    }

private:
    SftpConnection& mConnection;
    LIBSSH2_SFTP_HANDLE* mHandle;
};

RemoteHandle openFileForRead(SftpConnection& connection, const std::string& path)
{
    return RemoteHandle(connection, path, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
}

RemoteHandle openDirectory(SftpConnection& connection, const std::string& path)
{
    return RemoteHandle(connection, path, 0, 0, LIBSSH2_SFTP_OPENDIR);
}

// What a remote entry is. An "other" entry (a FIFO, a socket, a device file) holds no file to
// copy, and is never opened: a server's open of a FIFO waits for a writer, a device's content
// need not end.
enum class RemoteKind { File, Directory, Link, Other };

// An entry whose attributes leave out its permissions is taken for a file.
RemoteKind kindOf(const LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    if (!(attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) || LIBSSH2_SFTP_S_ISREG(attributes.permissions))
        return RemoteKind::File;
    if (LIBSSH2_SFTP_S_ISDIR(attributes.permissions))
        return RemoteKind::Directory;
    return LIBSSH2_SFTP_S_ISLNK(attributes.permissions) ? RemoteKind::Link : RemoteKind::Other;
}

// A remote file's permission bits, or those of a plain new file when its attributes leave them out.
mode_t permissionBitsOf(const LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    return attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS ? mode_t(attributes.permissions & cPermissionBits)
                                                            : cNewFileBits;
}

// The attributes of a remote path, a link followed (LIBSSH2_SFTP_STAT) or not (LIBSSH2_SFTP_LSTAT);
// false when the server cannot give them, also for a path that names nothing.
bool readAttributes(SftpConnection& connection, const std::string& path, int follow,
                    LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    attributes = {};
    return connection.call([&] {
               return libssh2_sftp_stat_ex(connection.sftp(), path.data(), unsigned(path.size()), follow, &attributes);
           }) == 0;
}

// A listed entry's attributes as the listing gives them, read for the entry itself (a link not
// followed) when the listing leaves out its kind or its size; false when they cannot be read.
bool completeListedAttributes(SftpConnection& connection, const std::string& path,
                              LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    const unsigned long needed = LIBSSH2_SFTP_ATTR_PERMISSIONS | LIBSSH2_SFTP_ATTR_SIZE;
    return (attributes.flags & needed) == needed || readAttributes(connection, path, LIBSSH2_SFTP_LSTAT, attributes);
}

bool endsWithStar(const std::string& path)
{
    return !path.empty() && path.back() == '*';
}

bool isCurrentOrParentDirectory(const std::string& name)
{
    return name == "." || name == "..";
}

enum class Listing { Entry, End, Failed };

// The next entry of an open remote directory. A failed read (a time-out, a lost connection, a
// server status other than the end, an entry too long for the buffer) is no end: a listing
// cut short would pass for a complete one.
Listing readEntry(const RemoteHandle& directory, std::size_t bufferSize, std::string& name,
                  LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    std::vector<char> buffer(bufferSize), longEntry(bufferSize);
    const int length = directory.call([&](LIBSSH2_SFTP_HANDLE* handle) {
        return libssh2_sftp_readdir_ex(handle, buffer.data(), bufferSize, longEntry.data(), bufferSize, &attributes);
    });
    if (length < 0)
        return Listing::Failed;
    if (length == 0)
        return Listing::End;
    name.assign(buffer.data(), std::size_t(length));
    return Listing::Entry;
}

// Paths are joined and split on their bytes: a local name need not be UTF-8 (an old archive or
// a stick brings Latin-1 names), and a trip through a Qt string would replace its bytes. Both
// sides separate at "/" alone: a backslash is a byte of a name here, and SFTP paths use "/".
bool endsWithSeparator(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

std::string withSeparator(std::string path)
{
    if (!endsWithSeparator(path))
        path += '/';
    return path;
}

std::string lastPathPart(std::string path)
{
    if (endsWithSeparator(path))
        path.pop_back();
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Without duplicate separators, "." and ".." parts or a trailing separator; an absolute path
// stays absolute, a relative one stays relative to the server's start folder.
std::string cleanRemotePath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean = !path.empty() && path[0] == '/' ? "/" : "";
    for (std::size_t at = 0; at < parts.size(); ++at)
        clean += (at ? "/" : "") + parts[at];
    return clean;
}

// The name a local folder takes in the target: the last part of its path, or the name of the
// folder that path leads to where that part is "." or ".." ("x/.." is x's parent, whose files
// would else go beside the target). Empty for the root; none when the path leads nowhere.
std::optional<std::string> localFolderNameOf(const std::string& path)
{
    const std::string name = lastPathPart(path);
    if (!isCurrentOrParentDirectory(name))
        return name;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return lastPathPart(real.get());
}

// The folders and files in a local directory, as the file system lists them. Links, "." and
// ".." are left out, and so are FIFOs, sockets and device files, which hold no file to copy.
// False, with what was listed so far, when the directory cannot be read to its end or an entry
// cannot be examined: a tree without that entry would pass for complete.
bool listLocalDirectory(const std::string& directory, std::vector<std::string>& names)
{
    DIR* folder = ::opendir(directory.c_str());
    if (!folder)
        return false;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (isCurrentOrParentDirectory(name))
            continue;
        struct stat info {};
        if (::lstat((withSeparator(directory) + name).c_str(), &info) != 0) {
            complete = false;
            break;
        }
        if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))
            names.push_back(name);
    }
    ::closedir(folder);
    return complete;
}

// Makes the local directory unless something is at its name. One it makes gets its owner's
// read, write and search bits whatever the umask, as a copy's folders have them while it copies:
// under a umask that takes them (277) the download could write nothing into it. One found is
// left as it is.
bool makeLocalDirectory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        return errno == EEXIST;
    hx::io::giveOwnerFullAccess(path);
    return true;
}

// Makes the local directory with every missing parent; false unless it is a directory then.
bool makeLocalDirectories(const std::string& path)
{
    for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        if (!makeLocalDirectory(path.substr(0, end)))
            return false;
    struct stat info {};
    makeLocalDirectory(path);
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAllRemote(const RemoteHandle& file, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written =
            file.call([&](LIBSSH2_SFTP_HANDLE* handle) { return libssh2_sftp_write(handle, bytes, count); });
        if (written <= 0)
            return false;
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

// Whether a source was cut short while it was read: it holds fewer bytes at the end of its
// reads than they gave, and fewer than at their start, so that the copy (its old beginning,
// and no end) is no state the file ever had. One that grew meanwhile, or was put aside for
// another file or removed, was read whole; so was one whose size the system does not tell
// (0, as for the files of /proc), or the server does not (none).
bool cutShortWhileRead(std::optional<uint64_t> sizeBefore, std::optional<uint64_t> sizeAfter, uint64_t bytesRead)
{
    return sizeBefore && sizeAfter && *sizeAfter < bytesRead && *sizeAfter < *sizeBefore;
}

std::optional<uint64_t> sizeOf(int file)
{
    struct stat info {};
    return ::fstat(file, &info) == 0 ? std::optional<uint64_t>(uint64_t(info.st_size)) : std::nullopt;
}

std::optional<uint64_t> sizeOf(const LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    return attributes.flags & LIBSSH2_SFTP_ATTR_SIZE ? std::optional<uint64_t>(attributes.filesize) : std::nullopt;
}

std::optional<uint64_t> sizeOf(const RemoteHandle& file)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const int result =
        file.call([&](LIBSSH2_SFTP_HANDLE* handle) { return libssh2_sftp_fstat_ex(handle, &attributes, 0); });
    return result == 0 ? sizeOf(attributes) : std::nullopt;
}

// A remote path holds names the server listed: it is logged escaped, so that it starts no
// record of its own.
hx::ErrorID sourceCutShort(const std::string& path)
{
    hx::FullLog(hx::LogWarning) << "The file " << hx::printableText(path)
                                << " was cut short while it was sent: its copy is not kept";
    return hx::hx_CouldNotReadFile;
}

// A local file descriptor, closed when it goes.
struct LocalFile {
    explicit LocalFile(int descriptor) : fd(descriptor) {}
    ~LocalFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int fd;
};

// The pattern's trailing "XXXXXX" replaced by random letters and digits, as mkostemp does
// locally: a name no other transfer picks.
std::string withRandomLetters(std::string pattern)
{
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at)
        pattern[at] = letters[pick(source)];
    return pattern;
}

// The permission bits of the regular file at the path, none for anything else (a link there is
// replaced, not followed).
std::optional<mode_t> regularFileBitsOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & cPermissionBits;
}

// A new local file under a temporary name made from the pattern, with the bits under the umask
// as a plain new file gets them; -1 when none can be made.
int createPartialFile(const std::string& pattern, mode_t bits, std::string& path)
{
    for (int attempt = 0; attempt < cPartialNameAttempts; ++attempt) {
        path = withRandomLetters(pattern);
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, bits);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    return -1;
}

// A downloaded file's temporary name beside its target, removed unless it was kept. It is made
// as a plain copy makes its file: a new one with the remote file's bits under the umask, so that
// an owner-only file stays owner-only; one that replaces a local file with that file's bits
// (from the start, so that no one opens it meanwhile who may not open the file it replaces).
class PartialFile {
public:
    PartialFile(const std::string& target, mode_t remoteBits)
        : mTarget(target), mReplacedBits(regularFileBitsOf(target))
    {
        mFile = createPartialFile(partialPathOf(target), mReplacedBits.value_or(remoteBits), mPath);
    }
    ~PartialFile()
    {
        if (mFile >= 0) {
            ::close(mFile);
            ::unlink(mPath.c_str());
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    int fd() const { return mFile; }
    // Puts the complete file at its target's place; false (and the partial file gone) when
    // that fails.
    bool keep()
    {
        // The umask may have taken bits of the replaced file's. The data goes to the disk before
        // the file takes the name, so that a power loss leaves the old file or the whole new one.
        const bool permitted = !mReplacedBits || ::fchmod(mFile, *mReplacedBits) == 0;
        const bool synced = ::fsync(mFile) == 0;
        const bool closed = ::close(mFile) == 0;
        mFile = -1;
        // The name the file took goes to the disk with its folder, which the transfer syncs
        // once for all the files it received there.
        if (permitted && synced && closed && ::rename(mPath.c_str(), mTarget.c_str()) == 0)
            return true;
        ::unlink(mPath.c_str());
        return false;
    }

private:
    std::string mTarget;
    std::optional<mode_t> mReplacedBits;
    std::string mPath;
    int mFile = -1;
};

bool renameRemote(SftpConnection& connection, const std::string& from, const std::string& to)
{
    const long flags = LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE;
    return connection.call([&] {
               return libssh2_sftp_rename_ex(connection.sftp(), from.data(), unsigned(from.size()), to.data(),
                                             unsigned(to.size()), flags);
           }) == 0;
}

bool removeRemote(SftpConnection& connection, const std::string& path)
{
    return connection.call(
               [&] { return libssh2_sftp_unlink_ex(connection.sftp(), path.data(), unsigned(path.size())); }) == 0;
}

// The permission bits of the remote regular file at the path, none for anything else (a link
// there is replaced, not followed) or when the server shows none.
std::optional<long> remoteRegularFileBitsOf(SftpConnection& connection, const std::string& path)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (!readAttributes(connection, path, LIBSSH2_SFTP_LSTAT, attributes) ||
        !(attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) || !LIBSSH2_SFTP_S_ISREG(attributes.permissions))
        return std::nullopt;
    return long(attributes.permissions & cPermissionBits);
}

void setRemoteBits(const RemoteHandle& file, long bits)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
    attributes.permissions = static_cast<unsigned long>(bits);
    file.call([&](LIBSSH2_SFTP_HANDLE* handle) { return libssh2_sftp_fsetstat(handle, &attributes); });
}

// Asks the server to put the written file on its disk before it takes the target's name: a power
// loss soon after a rename or link of a file whose data the server's system still holds in
// memory leaves an empty file at the name, and the customer's old one gone. A server that does
// not offer the request (an extension of the protocol) or refuses it is named once in the log
// and the file kept unsynced, as before; false when the server tried and failed.
bool syncRemote(const SftpConnection& connection, const RemoteHandle& file)
{
    if (file.call([](LIBSSH2_SFTP_HANDLE* handle) { return libssh2_sftp_fsync(handle); }) == 0)
        return true;
    const unsigned long status = libssh2_sftp_last_error(connection.sftp());
    if (status != LIBSSH2_FX_OP_UNSUPPORTED && status != LIBSSH2_FX_PERMISSION_DENIED)
        return false;
    static std::atomic<bool> named{false};
    if (!named.exchange(true))
        hx::FullLog(hx::LogWarning) << "The SFTP server does not sync received files (status " << status
                                    << "): a power loss soon after a transfer may cost it the file";
    return true;
}

// An uploaded file's temporary name beside its remote target, made for this upload alone and
// removed unless it was kept: the target is replaced only by a complete file, so a failed or
// stopped upload leaves what was there before and no file cut short. One that replaces a file
// keeps that file's permission bits, as a plain copy into it does: the customer chose who may
// read it. It is made with them, so that no one opens it meanwhile who may not open the file it
// replaces.
class RemotePartialFile {
public:
    RemotePartialFile(SftpConnection& connection, const std::string& target)
        : mConnection(connection), mTarget(target), mPath(withRandomLetters(partialPathOf(target))),
          mReplacedBits(remoteRegularFileBitsOf(connection, target)),
          mHandle(connection, mPath, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL,
                  mReplacedBits.value_or(cFilePermissions), LIBSSH2_SFTP_OPENFILE),
          mMade(bool(mHandle))
    {
    }
    ~RemotePartialFile()
    {
        mHandle.close();
        if (mMade)
            removeRemote(mConnection, mPath);
    }
    RemotePartialFile(const RemotePartialFile&) = delete;
    RemotePartialFile& operator=(const RemotePartialFile&) = delete;

    explicit operator bool() const { return bool(mHandle); }
    const RemoteHandle& handle() const { return mHandle; }

    // Puts the complete file at its target's place once the server has synced and closed it;
    // false (and the target as it was) when that fails.
    bool keep()
    {
        // The server's umask may have taken bits of the replaced file's; a server that will not
        // give them back leaves the file less open than the old one, never more.
        if (mReplacedBits)
            setRemoteBits(mHandle, *mReplacedBits);
        if (!syncRemote(mConnection, mHandle) || !mHandle.close())
            return false;
        if (renameRemote(mConnection, mPath, mTarget) || replaceTarget()) {
            mMade = false;
            return true;
        }
        return false;
    }

private:
    // A server of the protocol's version 3 renames onto no existing name: the old file moves
    // aside first, and back when the new one cannot take its place. The aside's name is not a
    // partial's: should this end be cut off between the renames, the server's side puts the
    // old file back rather than take it for a transfer's leftover.
    bool replaceTarget()
    {
        const std::string aside = withRandomLetters(asidePathOf(mTarget));
        if (!renameRemote(mConnection, mTarget, aside))
            return false;
        if (!renameRemote(mConnection, mPath, mTarget)) {
            renameRemote(mConnection, aside, mTarget);
            return false;
        }
        removeRemote(mConnection, aside);
        return true;
    }

    SftpConnection& mConnection;
    std::string mTarget;
    std::string mPath;
    std::optional<long> mReplacedBits;
    RemoteHandle mHandle;
    bool mMade;
};

} // namespace

SftpTransfer::SftpTransfer(SftpConnection& connection, const Order& order, const std::atomic<bool>& stopRequested,
                           std::shared_ptr<const bool> reportsDelivered)
    : mConnection(connection), mOrder(order), mStopRequested(stopRequested),
      mReportsDelivered(std::move(reportsDelivered))
{
}

std::string SftpTransfer::localNameOf(const std::string& remotePath)
{
    const std::string name = lastPathPart(remotePath);
    if (name.empty() || isCurrentOrParentDirectory(name) || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return {};
    return name;
}

hx::ErrorID SftpTransfer::upload()
{
    const std::string target = mOrder.directory.toStdString();
    if (const hx::ErrorID error = createRemoteDirectory(target))
        return error;
    for (const std::string& entry : mOrder.entries)
        mBytesTotal += getDirOrFileSizeLocal(entry);
    for (const std::string& entry : mOrder.entries)
        if (const hx::ErrorID error = uploadSingleEntry(entry, target))
            return error;
    return hx::NoError;
}

hx::ErrorID SftpTransfer::download()
{
    for (const std::string& entry : mOrder.entries)
        mBytesTotal += getDirOrFileSizeRemote(entry);
    const std::string target = mOrder.directory.toStdString();
    hx::ErrorID result = hx::NoError;
    for (const std::string& entry : mOrder.entries)
        if ((result = downloadSingleEntry(entry, target)))
            break;
    syncReceivingFolders();
    return result;
}

// Once per folder rather than after each file: a folder's sync costs as much as the file's,
// and the names only have to last once the transfer ends, finished or not.
void SftpTransfer::syncReceivingFolders()
{
    for (const std::string& folder : mReceivingFolders)
        hx::io::syncFolder(folder);
    mReceivingFolders.clear();
}

// Measured on the path's bytes, as the upload walks it: anything but a directory counts as one
// file of its size (0 bytes when it names nothing), a directory as what it holds. A stop ends the
// walk, whose transfer ends at its first entry then.
uint64_t SftpTransfer::getDirOrFileSizeLocal(const std::string& path)
{
    if (mStopRequested)
        return 0;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists || !S_ISDIR(info.st_mode)) {
        ++mFilesTotal;
        mOrder.onFileProgress(mFilesTotal, 0, path, SFTP_ClientService::CountingFiles);
        return exists ? uint64_t(info.st_size) : 0;
    }
    std::vector<std::string> names;
    listLocalDirectory(path, names);
    uint64_t size = 0;
    for (const std::string& name : names)
        size += getDirOrFileSizeLocal(withSeparator(path) + name);
    return size;
}

// Each entry of a tree is a step, a folder holding no chunk as much as a file: a stop ends the
// transfer before it.
hx::ErrorID SftpTransfer::uploadSingleEntry(const std::string& localPath, const std::string& remoteDirectory)
{
    if (mStopRequested)
        return hx::sl_ObjectIsFinishing;
    struct stat info {};
    if (::stat(localPath.c_str(), &info) != 0)
        return hx::hx_CouldNotOpenFile;
    if (S_ISREG(info.st_mode))
        return uploadFile(localPath, remoteDirectory);
    if (S_ISDIR(info.st_mode))
        return uploadDirectory(localPath, remoteDirectory);
    return hx::hx_CouldNotReadFile; // a FIFO, socket or device file named as an entry
}

hx::ErrorID SftpTransfer::uploadDirectory(const std::string& localDirectory, const std::string& remoteDirectory)
{
    std::vector<std::string> names;
    if (!listLocalDirectory(localDirectory, names))
        return hx::hx_CouldNotReadFile;
    std::string target = remoteDirectory;
    if (cleanRemotePath(localDirectory) != "/") {
        const std::optional<std::string> name = localFolderNameOf(localDirectory);
        if (!name)
            return hx::hx_CouldNotReadFile;
        target = withSeparator(remoteDirectory) + *name;
        if (endsWithSeparator(target))
            target.pop_back();
        if (const hx::ErrorID error = createRemoteDirectory(target))
            return error;
    }
    for (const std::string& name : names)
        if (const hx::ErrorID error = uploadSingleEntry(withSeparator(localDirectory) + name, target))
            return error;
    return hx::NoError;
}

// An existing directory is reused unchanged; a missing one is made, one level only.
hx::ErrorID SftpTransfer::createRemoteDirectory(const std::string& path)
{
    if (openDirectory(mConnection, path))
        return hx::NoError;
    const int made = mConnection.call([&] {
        return libssh2_sftp_mkdir_ex(mConnection.sftp(), path.data(), unsigned(path.size()), cDirectoryPermissions);
    });
    if (made != 0)
        return hx::hx_CouldNotOpenDirectory;
    return hx::NoError;
}

hx::ErrorID SftpTransfer::uploadFile(const std::string& localPath, const std::string& remoteDirectory)
{
    // Opened without waiting, and read only as a regular file: a FIFO put at the name after the
    // look at the entry would hold the transfer at its open, waiting for a writer.
    LocalFile local(hx::io::openRegularFollowingLinks(localPath, O_RDONLY));
    if (local.fd < 0)
        return hx::hx_CouldNotReadFile;
    const std::string directory = cleanRemotePath(remoteDirectory);
    const std::string remotePath = (directory == "/" ? "" : directory) + "/" + lastPathPart(localPath);
    // No file takes a folder's place: a folder at the name fails the upload before it begins.
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (readAttributes(mConnection, remotePath, LIBSSH2_SFTP_STAT, attributes) &&
        kindOf(attributes) == RemoteKind::Directory)
        return hx::hx_UnknownOsNetworkError;
    RemotePartialFile remote(mConnection, remotePath);
    if (!remote)
        return hx::hx_UnknownOsNetworkError;
    reportFile(localPath);
    const std::optional<uint64_t> sizeBefore = sizeOf(local.fd);
    std::vector<char> chunk(cChunkSize);
    uint64_t sent = 0;
    for (;;) {
        if (mStopRequested)
            return hx::sl_ObjectIsFinishing;
        const ssize_t read = ::read(local.fd, chunk.data(), chunk.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return hx::hx_CouldNotReadFile;
        if (read == 0)
            break;
        sent += uint64_t(read);
        countBytes(uint64_t(read));
        if (!writeAllRemote(remote.handle(), chunk.data(), std::size_t(read)))
            return hx::hx_CouldNotWriteFile;
        reportBytes();
    }
    if (cutShortWhileRead(sizeBefore, sizeOf(local.fd), sent))
        return sourceCutShort(localPath);
    if (!remote.keep())
        return hx::hx_CouldNotWriteFile;
    ++mFilesDone;
    reportFile(localPath);
    return hx::NoError;
}

// An entry is looked at before it is opened, so that a FIFO or device file is never opened.
hx::ErrorID SftpTransfer::downloadSingleEntry(const std::string& remotePath, const std::string& localDirectory)
{
    if (mStopRequested)
        return hx::sl_ObjectIsFinishing;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (readAttributes(mConnection, remotePath, LIBSSH2_SFTP_STAT, attributes)) {
        switch (kindOf(attributes)) {
        case RemoteKind::Directory:
            return downloadDirectory(localDirectory, remotePath, false, 0);
        case RemoteKind::File:
            return downloadFile(localDirectory, remotePath, attributes);
        default:
            return hx::hx_CouldNotReadFile;
        }
    }
    if (!endsWithStar(remotePath))
        return hx::hx_CouldNotReadFile;
    const std::string directory = remotePath.substr(0, remotePath.size() - 1);
    if (!openDirectory(mConnection, directory))
        return hx::hx_CouldNotReadFile;
    return downloadDirectory(localDirectory, directory, true, 0);
}

hx::ErrorID SftpTransfer::downloadDirectory(const std::string& localDirectory, const std::string& remoteDirectory,
                                            bool contentsOnly, int depth)
{
    if (depth >= cMaxDepth)
        return hx::hx_CouldNotReadFile;
    std::string target = withSeparator(localDirectory);
    // The root's contents go straight into the target.
    if (!contentsOnly && cleanRemotePath(remoteDirectory) != "/") {
        const std::string name = localNameOf(remoteDirectory);
        if (name.empty())
            return hx::hx_CouldNotReadFile;
        target += name;
    }
    if (!makeLocalDirectories(target))
        return hx::hx_CouldNotWriteFile;
    const RemoteHandle directory = openDirectory(mConnection, remoteDirectory);
    if (!directory)
        return hx::hx_CouldNotReadFile;
    std::string name;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    Listing next;
    while ((next = readEntry(directory, cListingNameSize, name, attributes)) == Listing::Entry) {
        if (isCurrentOrParentDirectory(name))
            continue;
        if (localNameOf(name) != name)
            return hx::hx_CouldNotReadFile; // a name that would leave the target
        const std::string path = withSeparator(remoteDirectory) + name;
        if (!completeListedAttributes(mConnection, path, attributes))
            return hx::hx_CouldNotReadFile;
        if (const hx::ErrorID error = downloadListedEntry(path, attributes, target, depth))
            return error;
    }
    return next == Listing::Failed ? hx::hx_CouldNotReadFile : hx::NoError;
}

// Links and entries that are neither file nor folder are passed over, as they are measured; a
// stop ends the transfer before the next entry, as before a file's chunk.
hx::ErrorID SftpTransfer::downloadListedEntry(const std::string& remotePath, const LIBSSH2_SFTP_ATTRIBUTES& attributes,
                                              const std::string& localDirectory, int depth)
{
    if (mStopRequested)
        return hx::sl_ObjectIsFinishing;
    const RemoteKind kind = kindOf(attributes);
    if (kind == RemoteKind::Directory)
        return downloadDirectory(localDirectory, remotePath, false, depth + 1);
    if (kind == RemoteKind::File)
        return downloadFile(localDirectory, remotePath, attributes);
    return hx::NoError;
}

// The remote file is opened first, so that a file that cannot be read costs no local file.
hx::ErrorID SftpTransfer::downloadFile(const std::string& localDirectory, const std::string& remotePath,
                                       const LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    const std::string name = localNameOf(remotePath);
    if (name.empty())
        return hx::hx_CouldNotReadFile;
    if (!makeLocalDirectories(localDirectory))
        return hx::hx_CouldNotWriteFile;
    const RemoteHandle remote = openFileForRead(mConnection, remotePath);
    if (!remote)
        return hx::hx_UnknownOsNetworkError;
    // The size of the file opened, as an upload takes it: the one looked at before may have been
    // replaced at the name since.
    const std::optional<uint64_t> sizeBefore = sizeOf(remote);
    PartialFile local(withSeparator(localDirectory) + name, permissionBitsOf(attributes));
    if (local.fd() < 0)
        return hx::hx_CouldNotWriteFile;
    reportFile(remotePath);
    std::vector<char> chunk(cChunkSize);
    uint64_t received = 0;
    for (;;) {
        if (mStopRequested)
            return hx::sl_ObjectIsFinishing;
        const ssize_t read = remote.call(
            [&](LIBSSH2_SFTP_HANDLE* handle) { return libssh2_sftp_read(handle, chunk.data(), chunk.size()); });
        if (read < 0)
            return hx::hx_CouldNotReadFile;
        if (read == 0)
            break;
        if (!hx::io::writeAll(local.fd(), chunk.data(), std::size_t(read)))
            return hx::hx_CouldNotWriteFile;
        received += uint64_t(read);
        countBytes(uint64_t(read));
        reportBytes();
    }
    if (cutShortWhileRead(sizeBefore, sizeOf(remote), received))
        return sourceCutShort(remotePath);
    if (!local.keep())
        return hx::hx_CouldNotWriteFile;
    mReceivingFolders.insert(withSeparator(localDirectory));
    ++mFilesDone;
    reportFile(remotePath);
    return hx::NoError;
}

// Measured as the download walks the entries: those whose attributes cannot be read,
// directories that cannot be opened, links and entries that are neither file nor folder count
// as nothing; a file counts as its attributes show it, also when it cannot be read, and a
// listing that fails counts what it showed (their downloads fail anyway).
uint64_t SftpTransfer::getDirOrFileSizeRemote(const std::string& path)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (readAttributes(mConnection, path, LIBSSH2_SFTP_STAT, attributes))
        return getEntrySizeRemote(path, attributes, 0);
    return endsWithStar(path) ? getDirSizeRemote(path.substr(0, path.size() - 1), 0) : 0;
}

uint64_t SftpTransfer::getDirSizeRemote(const std::string& path, int depth)
{
    const RemoteHandle directory = openDirectory(mConnection, path);
    if (!directory || depth >= cMaxDepth)
        return 0;
    uint64_t size = 0;
    std::string name;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    while (!mStopRequested && readEntry(directory, cMeasuringNameSize, name, attributes) == Listing::Entry) {
        const std::string entry = withSeparator(path) + name;
        if (!isCurrentOrParentDirectory(name) && completeListedAttributes(mConnection, entry, attributes))
            size += getEntrySizeRemote(entry, attributes, depth + 1);
    }
    return size;
}

uint64_t SftpTransfer::getEntrySizeRemote(const std::string& path, const LIBSSH2_SFTP_ATTRIBUTES& attributes, int depth)
{
    const RemoteKind kind = kindOf(attributes);
    if (kind == RemoteKind::Directory)
        return getDirSizeRemote(path, depth);
    if (kind != RemoteKind::File)
        return 0;
    ++mFilesTotal;
    return attributes.filesize;
}

void SftpTransfer::reportFile(const std::string& path)
{
    const auto report = mOrder.onFileProgress;
    const uint64_t done = mFilesDone, total = mFilesTotal;
    const std::shared_ptr<const bool> delivered = mReportsDelivered;
    hx::threading::post2current(hx::delegate::makeFunctorBox([report, done, total, path, delivered] {
        if (*delivered)
            report(done, total, path, SFTP_ClientService::TransferringFiles);
    }));
}

// A file that grew after it was counted, or whose size nobody told (a file of /proc), raises the
// total with the bytes it holds beyond it, so that the bytes done never pass the total.
void SftpTransfer::countBytes(uint64_t bytes)
{
    mBytesDone += bytes;
    mBytesTotal = std::max(mBytesTotal, mBytesDone);
}

void SftpTransfer::reportBytes()
{
    const auto report = mOrder.onByteProgress;
    const uint64_t done = mBytesDone, total = mBytesTotal;
    const std::shared_ptr<const bool> delivered = mReportsDelivered;
    hx::threading::post2current(hx::delegate::makeFunctorBox([report, done, total, delivered] {
        if (*delivered)
            report(done, total);
    }));
}

} // namespace service::ftp
