#pragma once
// Block devices for the file-stream tests: one over a real file (64-bit positions, so sparse
// files beyond the 2 GiB mark work), and one in memory with switches for the failures a
// device can report.

#include "block_device/BlockDeviceLCI.h"

#include <atomic>
#include <string>

namespace test_support {

class FileBlockDevice : public service::block_device::BlockDeviceLCI {
public:
    explicit FileBlockDevice(std::string path) : mPath(std::move(path)) {}
    ~FileBlockDevice() override;

    bool isOpened() const override { return mFd >= 0; }
    hx::ErrorID open(hx::io::File::AccessMode mode) override;
    hx::ErrorID close() override;
    hx::ErrorID flush() override { return hx::NoError; }
    uint32_t read(hx::mem::MemoryAtomList& out, uint32_t count) override;
    uint32_t write(const hx::mem::MemoryAtomList& data) override;
    hx::ErrorID truncate() override;
    hx::ErrorID seek(int64_t offset, hx::io::SEEK_MODE mode) override;
    uint64_t length() const override;
    void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
    void unregisterNotify(hx::io::NotifyInterface*) override {}
    void inspectChanges() override {}

    std::atomic<int> mReads{0};

private:
    std::string mPath;
    int mFd = -1;
};

class MemoryBlockDevice : public service::block_device::BlockDeviceLCI {
public:
    explicit MemoryBlockDevice(std::string data = {}) : mData(std::move(data)) {}

    bool isOpened() const override { return mOpen; }
    hx::ErrorID open(hx::io::File::AccessMode mode) override;
    hx::ErrorID close() override;
    hx::ErrorID flush() override { return hx::NoError; }
    uint32_t read(hx::mem::MemoryAtomList& out, uint32_t count) override;
    uint32_t write(const hx::mem::MemoryAtomList& data) override;
    hx::ErrorID truncate() override;
    hx::ErrorID seek(int64_t offset, hx::io::SEEK_MODE mode) override;
    uint64_t length() const override { return mData.size(); }
    void registerNotify(hx::io::NotifyInterface* observer, hx::io::Notify) override { mObserver = observer; }
    void unregisterNotify(hx::io::NotifyInterface*) override { mObserver = nullptr; }
    void inspectChanges() override { ++mInspections; }

    std::string mData;
    bool mOpen = false;
    int64_t mPosition = 0;
    int mOpens = 0;
    int mCloses = 0;
    int mReads = 0;
    int mInspections = 0;
    hx::ErrorID mSeekFailure = hx::NoError;
    hx::ErrorID mTruncateFailure = hx::NoError;
    // Writes at most this many bytes per call.
    uint32_t mWriteLimit = UINT32_MAX;
    hx::io::NotifyInterface* mObserver = nullptr;
};

} // namespace test_support
