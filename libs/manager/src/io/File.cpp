#include "io/File.h"

#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "mem/MemoryAtomList.h"

#include "io/Path.h"
#include "io/unix/LockCompanion.h"
#include "io/unix/RegularFile.h"
#include "threading/Threads.h"
#include "tools/AsciiCase.h"
#include "tools/SonicRand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

constexpr size_t kModeLetters = 15;
constexpr int kTemporaryAttempts = 8;

bool removeFirst(std::string& mode, char letter)
{
    size_t at = mode.find(letter);
    if (at == std::string::npos)
        return false;
    mode.erase(at, 1);
    return true;
}

// Removes a cache marker right behind the letter at position at.
void removeCacheMarker(std::string& mode, size_t at)
{
    if (at + 1 < mode.size() && (mode[at + 1] == '#' || mode[at + 1] == '*'))
        mode.erase(at + 1, 1);
}

// The open(2) flags of a C library mode text.
int openFlags(const std::string& mode)
{
    bool update = mode.find('+') != std::string::npos;
    int flags = O_CLOEXEC;
    switch (mode.empty() ? 'r' : mode.front()) {
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        flags |= update ? O_RDWR : O_RDONLY;
    }
    if (mode.find('x') != std::string::npos)
        flags |= O_EXCL;
    return flags;
}

} // namespace

std::map<std::string, std::pair<void*, unsigned long>> LocalFile::g_fileNames;
threading::Lockable LocalFile::g_ressourceAccess;
bool LocalFile::isInitialized = false;

void LocalFile::Init()
{
    isInitialized = true;
}

unsigned long LocalFile::Exists(const std::string& name)
{
    auto it = g_fileNames.find(hx::tools::asciiUpper(name));
    return it == g_fileNames.end() ? 0 : it->second.second;
}

ErrorID LocalFile::Open(const std::string& name)
{
    auto it = g_fileNames.find(hx::tools::asciiUpper(name));
    if (it == g_fileNames.end())
        return hx_CouldNotOpenFile;
    mData = static_cast<const char*>(it->second.first);
    mLength = it->second.second;
    mResourceName = it->first;
    mPosition = 0;
    mOpen = true;
    return NoError;
}

size_t LocalFile::Read(void* buffer, size_t n)
{
    if (!mOpen || mPosition >= static_cast<int64_t>(mLength))
        return 0;
    size_t count = std::min<uint64_t>(n, mLength - static_cast<uint64_t>(mPosition));
    std::memcpy(buffer, mData + mPosition, count);
    mPosition += static_cast<int64_t>(count);
    return count;
}

ErrorID LocalFile::Seek(int64_t offset, SEEK_MODE mode)
{
    int64_t position = mPosition;
    switch (mode) {
    case SEEK_MODE_BEGIN:
        position = offset;
        break;
    case SEEK_MODE_CURRENT:
        position = mPosition + offset;
        break;
    case SEEK_MODE_END:
        position = static_cast<int64_t>(mLength) + offset;
        break;
    }
    if (position < 0)
        return hx_InvalidOffset;
    mPosition = position;
    return NoError;
}

File::File() = default;

File::File(const std::string& name, const char* mode)
{
    Open(name, mode);
}

File::File(const std::string& name, SmartPtr<UserToken>& token, const char* mode)
{
    Open(name, token, mode);
}

File::~File()
{
    Close();
}

bool File::Open(const std::string& name, SmartPtr<UserToken>& token, const char* mode)
{
    if (token)
        token->ImpersonateToken();
    bool opened = Open(name, mode);
    if (token)
        token->RevertToSelf();
    return opened;
}

bool File::Open(const char* name, const char* mode)
{
    return Open(std::string(name ? name : ""), mode);
}

bool File::Open(const std::string& name, const char* mode)
{
    if (!mode || !*mode || isOpen())
        return false;
    std::string letters(mode, strnlen(mode, kModeLetters));
    bool wantsCache = false;
    size_t r = letters.find('r');
    if (r != std::string::npos && r + 1 < letters.size() && (letters[r + 1] == '#' || letters[r + 1] == '*')) {
        removeCacheMarker(letters, r);
        wantsCache = true;
    }
    size_t h = letters.find('h');
    bool fileSystemFirst = h != std::string::npos;
    if (fileSystemFirst) {
        letters[h] = 'r';
        wantsCache = wantsCache || (h + 1 < letters.size() && (letters[h + 1] == '#' || letters[h + 1] == '*'));
        removeCacheMarker(letters, h);
    }
    bool readsResources = letters.find('r') != std::string::npos;
    bool resourceExists = readsResources && LocalFile::Exists(name) > 0;
    if (resourceExists && !fileSystemFirst)
        return !wantsCache && openResource(name);
    if (openStream(name, letters))
        return true;
    // No cached copy is looked for in the shared temporary folder: another user could plant it.
    return fileSystemFirst && resourceExists && openResource(name);
}

bool File::openResource(const std::string& name)
{
    auto resource = std::make_unique<LocalFile>();
    if (resource->Open(name) != NoError)
        return false;
    mResource = std::move(resource);
    return true;
}

bool File::openStream(const std::string& name, std::string mode)
{
    bool exclusive = removeFirst(mode, 'e');
    bool shared = removeFirst(mode, 's');
    removeFirst(mode, 'n');
    // Neither kind is made in a folder another user's link leads to, or one he may swap for it.
    if ((exclusive || shared) && !isReachedKeptFromOthers(name))
        return false;
    if (exclusive) {
        mLockFile = LockCompanion::acquire(name);
        if (!mLockFile)
            return false;
    }
    // An exclusively used file (a log) never writes through a link planted at its name; one in
    // a folder others may write to (a recording) neither, nor waits on a pipe planted there.
    int fd = shared ? openRegularFile(name, openFlags(mode), 0644)
                    : open(name.c_str(), openFlags(mode) | (exclusive ? O_NOFOLLOW : 0), 0644);
    FILE* stream = fd < 0 ? nullptr : fdopen(fd, mode.c_str());
    if (!stream) {
        int error = errno;
        if (fd >= 0)
            close(fd);
        mLockFile.reset();
        errno = error;
        return false;
    }
    mStream = stream;
    mFileName = name;
    return true;
}

ErrorID File::LazyOpen(const char* name, const char* mode, int attempts, int maxDelayMs)
{
    sonic_rand random = sonic_rand::create();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (Open(name, mode))
            return NoError;
        if (!exist(name ? name : ""))
            return hx_CouldNotOpenFile;
        if (attempt + 1 < attempts)
            threading::Sleep(maxDelayMs > 0 ? static_cast<unsigned>(random.getRand() % maxDelayMs) : 0);
    }
    FullLog(LogError) << "could not open : \"" << printableLine(name ? name : "") << "\"" << std::endl;
    return hx_CouldNotOpenFile;
}

bool File::OpenTemporary()
{
    if (isOpen())
        return false;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string name = Path::GetTemporaryFileName();
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        mStream = fdopen(fd, "w+b");
        if (!mStream) {
            close(fd);
            unlink(name.c_str());
            return false;
        }
        mFileName = name;
        return true;
    }
    return false;
}

bool File::Close()
{
    mResource.reset();
    bool closed = true;
    if (mStream)
        closed = fclose(mStream) == 0;
    if (!closed)
        FullLog{LogError}("can't close file '%s'\n", printableLine(mFileName).c_str());
    mStream = nullptr;
    mLockFile.reset();
    return closed;
}

void File::Detach()
{
    mStream = nullptr;
    mLockFile.reset();
}

size_t File::Read(void* buffer, size_t n)
{
    if (mResource)
        return mResource->Read(buffer, n);
    if (!mStream)
        return 0;
    const size_t read = fread(buffer, 1, n, mStream);
    if (read < n && ferror(mStream))
        FullLog{LogError}("Read error on file '%s'\n", printableLine(mFileName).c_str());
    return read;
}

size_t File::Write(const void* data, size_t n)
{
    if (!mStream || n == 0)
        return 0;
    const size_t written = fwrite(data, 1, n, mStream);
    if (written < n) {
        const int error = errno; // the caller may report why
        FullLog{LogError}("Write error on file '%s'\n", printableLine(mFileName).c_str());
        errno = error;
    }
    return written;
}

size_t File::Write(const char* text)
{
    return text ? Write(text, std::strlen(text)) : 0;
}

size_t File::Read(mem::MemoryAtomList& list, size_t n)
{
    char chunk[65536];
    size_t total = 0;
    while (total < n) {
        const size_t wanted = std::min(sizeof chunk, n - total);
        const size_t got = Read(chunk, wanted);
        list.push_back(chunk, static_cast<uint32_t>(got));
        total += got;
        if (got < wanted)
            break;
    }
    return total;
}

size_t File::Write(const mem::MemoryAtomList& list)
{
    std::vector<iovec> segments;
    list.get_data_segments(segments, -1);
    size_t total = 0;
    for (const iovec& segment : segments) {
        const size_t written = Write(segment.iov_base, segment.iov_len);
        total += written;
        if (written < segment.iov_len)
            break;
    }
    return total;
}

bool File::Flush()
{
    if (!mStream || fflush(mStream) == 0)
        return true;
    const int error = errno; // the caller may report why
    FullLog{LogError}("failed to flush the file '%s'\n", printableLine(mFileName).c_str());
    errno = error;
    return false;
}

int64_t File::Tell()
{
    if (mResource)
        return mResource->Tell();
    return mStream ? streamPosition() : -1;
}

int64_t File::streamPosition()
{
    off_t position = ftello(mStream);
    if (position < 0)
        FullLog{LogError}("Can't find current position in file '%s'\n", printableLine(mFileName).c_str());
    return position;
}

bool File::Seek(int64_t offset, SEEK_MODE mode)
{
    if (mResource)
        return mResource->Seek(offset, mode) == NoError;
    return mStream && fseeko(mStream, offset, static_cast<int>(mode)) == 0;
}

int64_t File::Length()
{
    if (mResource)
        return static_cast<int64_t>(mResource->Length());
    if (!mStream)
        return -1;
    int64_t position = streamPosition();
    if (position < 0 || fseeko(mStream, 0, SEEK_END) != 0)
        return -1;
    int64_t end = streamPosition();
    fseeko(mStream, position, SEEK_SET);
    return end;
}

bool File::Truncate()
{
    if (mResource || !mStream)
        return false;
    Flush(); // a failed flush is logged and the cut still goes ahead
    int64_t position = streamPosition();
    return position >= 0 && ftruncate(fileno(mStream), position) == 0;
}

bool File::Eof() const
{
    if (mResource)
        return mResource->Eof();
    return !mStream || feof(mStream) != 0;
}

bool File::Error() const
{
    return mStream && ferror(mStream) != 0;
}

ErrorID File::setModificationDate(const struct tm& utc)
{
    if (mResource) {
        FullLog{LogError}("Not supported for local files\n");
        return hx_CouldNotOpenFile;
    }
    return Path(mFileName, true).setModificationDate(utc);
}

ErrorID File::setExecutableFlag()
{
    if (mResource || !mStream)
        return hx_CouldNotWriteFile;
    return fchmod(fileno(mStream), 0755) == 0 ? NoError : hx_CouldNotWriteFile;
}

ErrorID Console::alloc()
{
    return melko_NotImplemented;
}

ErrorID Console::attach(long)
{
    return melko_NotImplemented;
}

ErrorID Console::detach()
{
    return melko_NotImplemented;
}

} // namespace hx::io
