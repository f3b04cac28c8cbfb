#include "support/TestBlockDevices.h"

#include "mem/MemoryAtomList.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace test_support {

using hx::io::File;

FileBlockDevice::~FileBlockDevice()
{
    close();
}

hx::ErrorID FileBlockDevice::open(File::AccessMode mode)
{
    int flags = (mode & File::ACCESS_WRITE) ? ((mode & File::ACCESS_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (mode & File::ACCESS_CREATE)
        flags |= O_CREAT;
    if (mode & File::ACCESS_TRUNCATE)
        flags |= O_TRUNC;
    close();
    mFd = ::open(mPath.c_str(), flags | O_CLOEXEC, 0600);
    return mFd >= 0 ? hx::NoError : hx::hx_FileDoesNotExists;
}

hx::ErrorID FileBlockDevice::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    return hx::NoError;
}

uint32_t FileBlockDevice::read(hx::mem::MemoryAtomList& out, uint32_t count)
{
    ++mReads;
    std::vector<char> buffer(count);
    uint32_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(mFd, buffer.data() + got, count - got);
        if (n <= 0)
            break;
        got += static_cast<uint32_t>(n);
    }
    out.push_back(buffer.data(), got);
    return got;
}

uint32_t FileBlockDevice::write(const hx::mem::MemoryAtomList& data)
{
    std::string bytes;
    data.peek(bytes);
    const ssize_t n = ::write(mFd, bytes.data(), bytes.size());
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

hx::ErrorID FileBlockDevice::truncate()
{
    const off_t at = ::lseek(mFd, 0, SEEK_CUR);
    return ::ftruncate(mFd, at) == 0 ? hx::NoError : hx::hx_CouldNotWriteFile;
}

hx::ErrorID FileBlockDevice::seek(int64_t offset, hx::io::SEEK_MODE mode)
{
    const int whence = mode == hx::io::SEEK_MODE_BEGIN ? SEEK_SET : mode == hx::io::SEEK_MODE_CURRENT ? SEEK_CUR : SEEK_END;
    return ::lseek(mFd, static_cast<off_t>(offset), whence) >= 0 ? hx::NoError : hx::hx_FileNotOpen;
}

uint64_t FileBlockDevice::length() const
{
    const off_t end = ::lseek(mFd, 0, SEEK_END);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

hx::ErrorID MemoryBlockDevice::open(File::AccessMode mode)
{
    ++mOpens;
    if (mode & File::ACCESS_TRUNCATE)
        mData.clear();
    mOpen = true;
    mPosition = 0;
    return hx::NoError;
}

hx::ErrorID MemoryBlockDevice::close()
{
    ++mCloses;
    mOpen = false;
    return hx::NoError;
}

uint32_t MemoryBlockDevice::read(hx::mem::MemoryAtomList& out, uint32_t count)
{
    ++mReads;
    const auto at = static_cast<size_t>(std::min<int64_t>(mPosition, static_cast<int64_t>(mData.size())));
    const std::string piece = mData.substr(at, count);
    out.push_back(piece.data(), static_cast<uint32_t>(piece.size()));
    mPosition = static_cast<int64_t>(at + piece.size());
    return static_cast<uint32_t>(piece.size());
}

uint32_t MemoryBlockDevice::write(const hx::mem::MemoryAtomList& data)
{
    std::string bytes;
    data.peek(bytes);
    bytes.resize(std::min<size_t>(bytes.size(), mWriteLimit));
    const auto at = static_cast<size_t>(mPosition);
    if (mData.size() < at + bytes.size())
        mData.resize(at + bytes.size());
    mData.replace(at, bytes.size(), bytes);
    mPosition += static_cast<int64_t>(bytes.size());
    return static_cast<uint32_t>(bytes.size());
}

hx::ErrorID MemoryBlockDevice::truncate()
{
    if (mTruncateFailure != hx::NoError)
        return mTruncateFailure;
    mData.resize(static_cast<size_t>(mPosition));
    return hx::NoError;
}

hx::ErrorID MemoryBlockDevice::seek(int64_t offset, hx::io::SEEK_MODE)
{
    if (mSeekFailure != hx::NoError)
        return mSeekFailure;
    mPosition = offset;
    return hx::NoError;
}

} // namespace test_support
