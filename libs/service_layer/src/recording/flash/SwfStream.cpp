/*
 * Carries recording bytes from small appends to the file on disk. An append lands in the staging
 * buffer, moves on through the compressor, if there is one, to the pending output, and Flush
 * passes that along; a large append skips staging. The file stream queues its pending output as
 * operations on a shared sink, which the writer thread runs in order. mHandedOver marks the border
 * between bytes queued for the file and bytes still in memory, and patches are split there. Close
 * comes last, since it ends the zlib stream.
 */
#include "recording/flash/SwfStream.h"

#include "deflate/CompressState.h"
#include "delegate/QueuedCalls.h"
#include "io/File.h"
#include "recording/flash/RecorderWorker.h"
#include "threading/Locks.h"
#include "threading/Threads.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>

namespace flash {

SwfStreamInterface::SwfStreamInterface()
{
    mStaging.reserve(18048);
}

SwfStreamInterface::~SwfStreamInterface() = default;

hx::ErrorID SwfStreamInterface::Create(int level)
{
    mCompressor.reset();
    if (level >= 0) {
        mCompressor = std::make_unique<hx::CompressState>();
        mCompressor->initializeCompressionStates(static_cast<unsigned>(level));
    }
    mLevel = mCurrentLevel = level;
    mAppended = 0;
    return hx::NoError;
}

void SwfStreamInterface::AppendContent(const void* bytes, uint32_t length)
{
    mAppended += length;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // With 15000 bytes staged, an append of 2000 exceeds the limit of 16000: the 15000 leave
    // first, which keeps the byte order, and the 2000 follow directly without being staged.
    if (mStaging.size() + length <= cStagingLimit) {
        mStaging.insert(mStaging.end(), p, p + length);
        return;
    }
    if (!mCompressor) {
        emitStaged(Z_NO_FLUSH);
        mPending.push_back(p, length);
        return;
    }
    emitStaged(Z_NO_FLUSH);
    mCompressor->deflate(mPending, p, length);
    // The sync flush brings out what zlib would otherwise hold back, so the pending output covers
    // everything appended so far.
    mCompressor->flush(mPending, Z_SYNC_FLUSH);
}

void SwfStreamInterface::AppendContent(hx::mem::MemoryAtomList& list)
{
    const uint32_t length = list.length();
    if (mStaging.size() + length <= cStagingLimit) {
        const size_t at = mStaging.size();
        mStaging.resize(at + length);
        list.pop_front(mStaging.data() + at, length);
        mAppended += length;
        return;
    }
    mAppended += length;
    emitStaged(Z_NO_FLUSH);
    if (!mCompressor) {
        mPending.push_back(list);
        return;
    }
    mCompressor->deflate(mPending, list);
    mCompressor->flush(mPending, Z_SYNC_FLUSH);
    list.clear();
}

void SwfStreamInterface::emitStaged(int zlibFlush)
{
    if (!mCompressor) {
        mPending.push_back(mStaging.data(), static_cast<uint32_t>(mStaging.size()));
    } else {
        // Under Z_NO_FLUSH the compressor may keep input to itself, so a caller that needs exact
        // offsets has to go through a forced Flush.
        mCompressor->deflate(mPending, mStaging.data(), static_cast<uint32_t>(mStaging.size()));
        if (zlibFlush != Z_NO_FLUSH)
            mCompressor->flush(mPending, zlibFlush);
    }
    mStaging.clear();
}

void SwfStreamInterface::Flush(bool force)
{
    if (force || mStaging.size() >= cStagingLimit)
        emitStaged(force ? Z_SYNC_FLUSH : Z_NO_FLUSH);
}

void SwfStreamInterface::Close()
{
    emitStaged(Z_FINISH);
    mCompressor.reset();
}

uint64_t SwfStreamInterface::GetOutputOffset() const
{
    return mPending.length();
}

void SwfStreamInterface::InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list)
{
    // A patch that runs past the end is cut: with 10 bytes pending, 4 bytes at offset 8 lose their
    // last 2, and an offset of 10 or more writes nothing.
    if (offset < mPending.length()) {
        const auto room = static_cast<uint32_t>(mPending.length() - offset);
        if (list.length() > room)
            list.pop_back(list.length() - room);
        hx::mem::MemoryAtomList::iterator at = mPending.begin();
        at += static_cast<uint32_t>(offset);
        at.write(list);
    }
    list.clear();
}

void SwfStreamInterface::DisableCompression()
{
    if (!mCompressor)
        return;
    // Flush is virtual, so on a clip this also passes the earlier output downstream before the
    // level changes. The compressor stays in place, and mLevel keeps the value that
    // EnableCompression restores.
    Flush(true);
    mCompressor->disableCompression(mPending);
    mCurrentLevel = 0;
}

void SwfStreamInterface::EnableCompression()
{
    if (!mCompressor)
        return;
    Flush(true);
    mCompressor->enableCompression(mPending);
    mCurrentLevel = mLevel;
}

void SwfStreamInterface::putRaw(const void* bytes, uint32_t length)
{
    mPending.push_back(bytes, length);
    mAppended += length;
}

void SwfStreamInterface::takePending(hx::mem::MemoryAtomList& out, uint32_t n)
{
    mPending.pop_front(out, std::min(n, mPending.length()));
}

// The file and the first error of its operations, shared with the operations queued to the
// writer thread, so that they never reach a stream that is gone.
class SwfFileOutStream::Sink : public hx::smart_ptr::Obj {
public:
    // Recordings may go to a folder that other users write to.
    bool open(const std::string& path) { return mFile.Open(path, "wbs"); }

    // After a failed write the file has lost bytes that every later offset counts: nothing
    // written behind them would land where it belongs, and each attempt would only fail again
    // (and be logged again) on a disk that refuses writes.
    void write(const hx::mem::MemoryAtomList& bytes)
    {
        if (error() == hx::NoError && mFile.Write(bytes) != bytes.length())
            note(hx::hx_CouldNotWriteFile);
    }

    void insert(uint64_t offset, const hx::mem::MemoryAtomList& bytes)
    {
        if (error() != hx::NoError)
            return;
        if (!mFile.Seek(static_cast<int64_t>(offset), hx::io::SEEK_MODE_BEGIN))
            return note(hx::hx_CouldNotWriteFile);
        write(bytes);
        // Going back to the end makes the next queued write append after the newest bytes instead
        // of right behind the patch.
        if (!mFile.Seek(0, hx::io::SEEK_MODE_END) || !mFile.Flush())
            note(hx::hx_CouldNotWriteFile);
    }

    void close()
    {
        if (!mFile.Flush() || !mFile.Close())
            note(hx::hx_CouldNotWriteFile);
    }

    void note(hx::ErrorID error)
    {
        hx::ErrorID none = hx::NoError;
        // The exchange succeeds while no error is stored, so a later failure leaves the first one
        // in place. The value is atomic because the writer thread sets it and the stream's caller
        // reads it.
        mError.compare_exchange_strong(none, error);
    }

    hx::ErrorID error() const { return mError.load(); }

private:
    hx::io::File mFile;
    std::atomic<hx::ErrorID> mError{hx::NoError};
};

SwfFileOutStream::SwfFileOutStream()
    : mSink(new Sink), mWriter(RecorderWorker::getSingleton()),
      mPendingOperations(new hx::threading::CountableEvent(0))
{
}

SwfFileOutStream::~SwfFileOutStream()
{
    // Queued operations hold the sink, not the stream; the file closes with the last of them.
    WaitForPendingOperations(hx::threading::kInfinite);
}

hx::ErrorID SwfFileOutStream::Create(const std::string& path, int level)
{
    SwfStreamInterface::Create(level);
    if (!mSink->open(path)) {
        mSink->note(hx::hx_CouldNotCreateFile);
        return hx::hx_CouldNotCreateFile;
    }
    // Set after the open has succeeded; until then Flush leaves the output pending and Close
    // returns at once.
    mOpen = true;
    mHandedOver = 0;
    return hx::NoError;
}

int32_t SwfFileOutStream::backlog() const
{
    return mPendingOperations->getCount();
}

hx::ErrorID SwfFileOutStream::lastError() const
{
    return mSink->error();
}

void SwfFileOutStream::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    const uint32_t pending = pendingBytes();
    // With 300000 bytes pending, an unforced call takes 262144, two write units, and leaves 37856
    // for later.
    const uint32_t amount = force ? pending : pending - pending % cWriteUnit;
    if (amount == 0 || !mOpen)
        return;
    hx::mem::MemoryAtomList bytes;
    takePending(bytes, amount);
    emitWrite(bytes);
}

uint64_t SwfFileOutStream::GetOutputOffset() const
{
    return mHandedOver + pendingBytes();
}

void SwfFileOutStream::InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list)
{
    const uint64_t end = offset + list.length();
    // The part behind mHandedOver is patched in memory, the part before it through the file. With
    // 1000 bytes handed over, 10 bytes at offset 996 end at 1006: the last 6 go to position 0 of
    // the pending output, and the first 4 are queued for offset 996.
    if (end > mHandedOver) {
        // The base version brings staged bytes to the pending output without queueing them, so
        // mHandedOver holds still while the split is worked out.
        SwfStreamInterface::Flush(true);
        const auto behind = static_cast<uint32_t>(std::min<uint64_t>(list.length(), end - mHandedOver));
        hx::mem::MemoryAtomList tail;
        list.pop_back(tail, behind);
        SwfStreamInterface::InsertContent(end - behind - mHandedOver, tail);
    }
    if (!list.empty())
        emitInsert(offset, list);
}

void SwfFileOutStream::Close()
{
    if (!mOpen)
        return;
    SwfStreamInterface::Close();
    hx::mem::MemoryAtomList rest;
    takeAllPending(rest);
    // mOpen has to be true up to here, since emitWrite drops the bytes of a stream that is not
    // open. The sink's close is queued behind this last write.
    emitWrite(rest);
    const SmartPtr<Sink> sink = mSink;
    enqueue([sink] { sink->close(); });
    mOpen = false;
    WaitForPendingOperations(hx::threading::kInfinite);
}

hx::ErrorID SwfFileOutStream::WaitForPendingOperations(unsigned timeout)
{
    if (mPendingOperations->getCount() != 0)
        hx::threading::WaitForObjectEx(mPendingOperations, timeout);
    // After a timeout some operations may still be queued, so this is the first error known so far
    // and not yet a final result.
    return lastError();
}

void SwfFileOutStream::emitWrite(hx::mem::MemoryAtomList& bytes)
{
    // Counts bytes when they are queued, before they are on disk. A patch to them still lands
    // correctly, because it is queued behind their write.
    mHandedOver += bytes.length();
    if (bytes.empty() || !mOpen)
        return;
    const SmartPtr<Sink> sink = mSink;
    // std::function needs a copyable closure; its copies share one byte list through this pointer.
    const auto shared = std::make_shared<hx::mem::MemoryAtomList>();
    shared->push_back(bytes);
    enqueue([sink, shared] { sink->write(*shared); });
}

void SwfFileOutStream::emitInsert(uint64_t offset, hx::mem::MemoryAtomList& bytes)
{
    if (!mOpen)
        return;
    const SmartPtr<Sink> sink = mSink;
    const auto shared = std::make_shared<hx::mem::MemoryAtomList>();
    shared->push_back(bytes);
    enqueue([sink, offset, shared] { sink->insert(offset, *shared); });
}

void SwfFileOutStream::enqueue(const std::function<void()>& operation)
{
    // On the writer thread itself the operation runs directly, since Close would otherwise wait
    // there for work that the same thread has yet to do. It also runs here, on the caller's
    // thread, when there is no writer or the post is refused.
    if (mWriter && hx::threading::Thread::currentThread() != mWriter.get()) {
        if (mWriter->post(hx::delegate::makeFunctorBox(operation, {}, mPendingOperations)).second)
            return;
    }
    operation();
}

} // namespace flash
