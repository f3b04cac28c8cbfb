#pragma once
// The byte streams under every SWF writer.
//
// SwfStreamInterface stages small appends (below 16001 bytes) in a buffer, keeps what the
// stream has produced and not yet passed on as its pending output, optionally deflates with
// zlib, and lets its owner overwrite bytes it has produced. The movie clip and the binary-data
// tags derive from it and pass their output on to the next stream.
//
// SwfFileOutStream is the stream at the end of the chain: it owns the recording file and hands
// its output, in 128 KiB multiples unless forced, to the recorder's worker thread
// "RecorderRMI_WorkerThread", which writes and patches the file in the order the bytes were
// produced. Errors of those writes are kept: the first one is the stream's last error.
//
// Offsets are file offsets; one caller at a time drives a stream.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hx {
class CompressState;
namespace threading {
class CountableEvent;
class ThreadObj;
} // namespace threading
} // namespace hx

namespace flash {

class SwfStreamInterface {
public:
    // Appends up to this many bytes in all stay in the staging buffer.
    static constexpr uint32_t cStagingLimit = 16000;

    SwfStreamInterface();
    virtual ~SwfStreamInterface();
    SwfStreamInterface(const SwfStreamInterface&) = delete;
    SwfStreamInterface& operator=(const SwfStreamInterface&) = delete;

    // A level of 0 or more deflates the output (window bits 14, memory level 7); -1 none.
    // A derived stream's own Create, with what that stream needs besides, begins with this one.
    hx::ErrorID Create(int level);
    // Moves the staging buffer to the pending output; without force only once it is full
    // (cStagingLimit bytes staged), as an append never stages more.
    virtual void Flush(bool force);
    // Moves the rest of the staging buffer out and ends the zlib stream.
    virtual void Close();
    // The size of the pending output (staged bytes are not counted: flush first).
    virtual uint64_t GetOutputOffset() const;
    // Overwrites the pending output from `offset` bytes after its first byte; the list is
    // emptied. Bytes past the pending output are not written.
    virtual void InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list);
    // Store what follows (level 0) and back to the configured level, behind a forced flush;
    // nothing on a stream without compressor.
    virtual void DisableCompression();
    virtual void EnableCompression();

    void AppendContent(const void* bytes, uint32_t length);
    // Moves the list's bytes into the stream.
    void AppendContent(hx::mem::MemoryAtomList& list);

    // Where tag writers assemble a record before appending it.
    hx::mem::MemoryAtomList& records() { return mRecords; }
    uint32_t stagedBytes() const { return static_cast<uint32_t>(mStaging.size()); }
    uint32_t pendingBytes() const { return mPending.length(); }
    uint64_t appendedBytes() const { return mAppended; }
    bool compresses() const { return mCompressor != nullptr; }
    int currentLevel() const { return mCurrentLevel; }

protected:
    // Bytes that bypass staging and compressor (the movie's first header bytes).
    void putRaw(const void* bytes, uint32_t length);
    // Moves up to n bytes from the front of the pending output to `out`.
    void takePending(hx::mem::MemoryAtomList& out, uint32_t n);
    void takeAllPending(hx::mem::MemoryAtomList& out) { takePending(out, mPending.length()); }
    // Appends a copy of the pending output to `out`.
    void copyPending(hx::mem::MemoryAtomList& out) const { mPending.copy(out); }

private:
    void emitStaged(int zlibFlush);

    std::vector<unsigned char> mStaging;
    hx::mem::MemoryAtomList mRecords;
    hx::mem::MemoryAtomList mPending;
    std::unique_ptr<hx::CompressState> mCompressor;
    int mLevel = -1;
    int mCurrentLevel = -1;
    uint64_t mAppended = 0;
};

class SwfFileOutStream : public SwfStreamInterface {
public:
    // Output leaves for the file in multiples of this unless a flush is forced.
    static constexpr uint32_t cWriteUnit = 128 * 1024;

    SwfFileOutStream();
    ~SwfFileOutStream() override;

    // Creates or truncates the file; hx_CouldNotCreateFile when it cannot be opened.
    hx::ErrorID Create(const std::string& path, int level);
    using SwfStreamInterface::Create;
    void Flush(bool force) override;
    // Returns once every byte is in the file and the file is closed.
    void Close() override;
    uint64_t GetOutputOffset() const override;
    // Overwrites bytes at an absolute file offset, on disk or still pending.
    void InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list) override;
    // Waits up to timeout ms for the queued file operations; the last error.
    hx::ErrorID WaitForPendingOperations(unsigned timeout);

    bool isOpen() const { return mOpen; }
    uint64_t handedOver() const { return mHandedOver; }
    // File operations queued to the writer thread and not yet run.
    int32_t backlog() const;
    // The first error of creating, writing, patching or closing the file; 0 without one.
    hx::ErrorID lastError() const;

private:
    class Sink;
    // Runs the file operation on the writer thread, after every operation emitted before it;
    // at once when called there, or when the process has no writer thread.
    void enqueue(const std::function<void()>& operation);
    void emitWrite(hx::mem::MemoryAtomList& bytes);
    void emitInsert(uint64_t offset, hx::mem::MemoryAtomList& bytes);

    SmartPtr<Sink> mSink;
    SmartPtr<hx::threading::ThreadObj> mWriter;
    SmartPtr<hx::threading::CountableEvent> mPendingOperations;
    uint64_t mHandedOver = 0;
    bool mOpen = false;
};

} // namespace flash
