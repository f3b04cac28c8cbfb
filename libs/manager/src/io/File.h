#pragma once
// hx::io::File: a counted handle around one C stream, opened with the C library's mode letters
// plus "e" (exclusive use through a ".lock" companion), "s" (a file in a folder other users may
// write to: opened only as a regular file reached without a link, never waiting on a pipe),
// "n" (no effect here), "h" and the cache markers "#"/"*" of resource names. A File may
// instead read a registered in-memory resource (hx::io::LocalFile); nothing registers one on
// this platform.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/UserToken.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::io {

class LockCompanion;

enum SEEK_MODE { SEEK_MODE_BEGIN = 0, SEEK_MODE_CURRENT = 1, SEEK_MODE_END = 2 };

// A named byte block registered in the process-wide resource table, read like a file.
class LocalFile {
public:
    // Upper-case name to data and size.
    static std::map<std::string, std::pair<void*, unsigned long>> g_fileNames;
    static threading::Lockable g_ressourceAccess;
    static bool isInitialized;

    static void Init();
    // The size of the resource of that name; 0 when there is none.
    static unsigned long Exists(const std::string& name);

    ErrorID Open(const std::string& name);
    size_t Read(void* buffer, size_t n);
    ErrorID Seek(int64_t offset, SEEK_MODE mode);
    int64_t Tell() const { return mPosition; }
    uint64_t Length() const { return mLength; }
    bool Eof() const { return !mOpen || mPosition >= static_cast<int64_t>(mLength); }
    bool isOpen() const { return mOpen; }
    const std::string& name() const { return mResourceName; }

private:
    const char* mData = nullptr;
    int64_t mPosition = -1;
    uint64_t mLength = 0;
    std::string mResourceName;
    bool mOpen = false;
};

class File : public smart_ptr::Obj {
public:
    // The access of a file as a bit sum; remote file streams carry it as an int.
    enum AccessMode : int32_t {
        ACCESS_NONE = 0,
        ACCESS_READ = 1,
        ACCESS_WRITE = 2,
        ACCESS_CREATE = 4,
        ACCESS_TRUNCATE = 8,
    };

    File();
    File(const std::string& name, const char* mode);
    File(const std::string& name, SmartPtr<UserToken>& token, const char* mode);
    ~File() override;

    bool Open(const char* name, const char* mode);
    bool Open(const std::string& name, const char* mode);
    bool Open(const std::string& name, SmartPtr<UserToken>& token, const char* mode);
    // Up to attempts opens with a random pause below maxDelayMs between them; gives up after
    // the first failure when the file does not exist.
    ErrorID LazyOpen(const char* name, const char* mode, int attempts, int maxDelayMs);
    // Creates and opens ("w+b") a new file only this user may read, under a fresh name in the
    // process's private temporary folder; getName() tells the name.
    bool OpenTemporary();

    bool isOpen() const { return mResource ? mResource->isOpen() : mStream != nullptr; }
    bool Close();
    // Forgets the stream without closing it and releases the lock companion.
    void Detach();

    size_t Read(void* buffer, size_t n);
    size_t Write(const void* data, size_t n);
    size_t Write(const char* text);
    // Appends up to n bytes read from the file to the end of the list.
    size_t Read(mem::MemoryAtomList& list, size_t n);
    // Writes the bytes of the list, stopping at the first short write.
    size_t Write(const mem::MemoryAtomList& list);
    bool Flush();
    int64_t Tell();
    bool Seek(int64_t offset, SEEK_MODE mode);
    int64_t Length();
    // Cuts the file at the current position.
    bool Truncate();
    bool Eof() const;
    bool Error() const;
    const std::string& getName() const { return mResource ? mResource->name() : mFileName; }

    ErrorID setModificationDate(const struct tm& utc);
    // Makes the open file executable (mode 0755) through its descriptor, so that a name swapped
    // meanwhile for a link passes nothing on to where the link leads.
    ErrorID setExecutableFlag();

private:
    bool openStream(const std::string& name, std::string mode);
    bool openResource(const std::string& name);
    // The open stream's position, or -1 with the failure logged.
    int64_t streamPosition();

    FILE* mStream = nullptr;
    std::unique_ptr<LockCompanion> mLockFile;
    std::unique_ptr<LocalFile> mResource;
    std::string mFileName;
};

// Console windows do not exist on this platform: each call answers melko_NotImplemented.
class Console {
public:
    static ErrorID alloc();
    static ErrorID attach(long processId);
    static ErrorID detach();
};

} // namespace hx::io
