#pragma once
// Copies the bytes of one clipboard format from a source clipboard object into memory. The
// source is named by a weak reference: a clipboard server of this RPC server hands its bytes
// over at once; a remote clipboard is asked, through a clipboard client proxy, for a stream
// over the format and for the format's size, and the stream is read in blocks of 131072 bytes,
// two requests in flight, until a short block marks the end. Blocks are appended strictly in
// request order, whatever order their answers arrive in. The clipboard server uses one such
// job to render formats whose content lives on a peer.
//
// Peer input: a copy that grows beyond the size the source announced for the format stops
// with sl_DataContentError and keeps nothing; so does one that grows beyond the job's limit
// (cMaxCopySize unless the constructor names another), whatever the source announced and also
// when it announced none.
//
// Threads: events of the source proxy and of the stream may arrive on different threads. One
// thread at a time runs the read step; an event that arrives meanwhile makes the running step
// take one more turn, so none is lost. The listener is told once per run, outside the job's
// lock, while the job is finishing (isDone() still false).

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <set>

namespace sl {
class RPC_Server;
}

namespace service {

class ClipboardClient;
class ClipboardServer;

class CopyClipboard : public Job,
                      public block_device::BlockDeviceStreamClient::IStreamEvent,
                      public ClipboardRMI::IClipboardEvent {
public:
    // Bytes per read request (two chunks of the block-device protocol) and requests in flight.
    static constexpr uint32_t cReadSize = 131072;
    static constexpr size_t cReadsInFlight = 2;
    // No copy grows beyond this, so a source that serves full blocks without end cannot fill
    // the memory.
    static constexpr uint64_t cMaxCopySize = uint64_t(256) << 20;

    enum State { Idle = 0, Starting = 1, Reading = 2, Aborting = 4, Finishing = 5, Done = 6 };

    // An idle job; it is reference counted, since a run pins it while it works.
    explicit CopyClipboard(uint64_t maxCopySize = cMaxCopySize);
    ~CopyClipboard() override;

    // Starts a run from a clean state; sl_WrongState while a run is in progress. A failure
    // found at once is returned and also ends the run; a local source ends it before this
    // returns.
    hx::ErrorID start(sl::RPC_Server* server, const ClipboardRMI::OwnerRef& source, const std::string& format,
                      uint32_t contentId);
    // The next read step aborts the stream and ends the run with hx_UserCanceldAction.
    void cancel() override;
    bool isDone() const override { return mState == Done; }
    bool isIdle() const override { return mState == Idle; }
    hx::ErrorID getLastError() const override;
    void getProgress(unsigned int& first, unsigned int& succeeded, unsigned long& progress,
                     unsigned long& total) const override;
    bool isCanceled() const { return mCanceled; }

    const std::string& format() const { return mFormat; }
    uint32_t contentId() const { return mContentId; }
    // The bytes received (shared, not copied).
    hx::mem::MemoryAtomList data() const;

    // The source's answers to the stream creation and render requests of this run.
    void onResultResponse(uint32_t id, hx::ErrorID result) override;
    void onRenderResponse(uint32_t id, const ClipboardRMI::Sizes& sizes) override;
    // The stream's events.
    void onFileStreamIOErrorEvent(int requestId, const std::string& type, const std::string& text, int error,
                                  events::EVENT_PROPERTIES properties) override;
    void onFileStreamIOResultEvent(int requestId, const std::string& type, hx::ErrorID error) override;
    void onReadBytesEvent(int requestId, int block, const hx::mem::MemoryAtomList& bytes, bool compressed,
                          events::EVENT_PROPERTIES properties) override;

private:
    // Finds the source: a clipboard server of this RPC server, or a subscribed client proxy.
    hx::ErrorID acquireSource(sl::RPC_Server& server, const ClipboardRMI::OwnerRef& source);
    hx::ErrorID startRemote();
    // Every event of a remote run ends here.
    void readRemote(hx::ErrorID error);
    void readStep();
    void openStream();
    // Keeps cReadsInFlight requests outstanding; false when one could not be issued.
    bool issueReads();
    // Appends the finished reads at the head of the queue, in request order.
    void savePendingData();
    // Appends the bytes unless they take the copy beyond its limit, which records
    // sl_DataContentError instead.
    void append(const hx::mem::MemoryAtomList& bytes);
    // Closes the stream when the reading is over; ends the run once the stream is closed.
    void closeWhenOver();
    void finalize(hx::ErrorID error);
    void detachRemote(bool failed);
    // The first error of a run wins.
    void recordError(hx::ErrorID error);
    bool hasError() const { return getLastError() != hx::NoError; }

    const uint64_t mMaxCopySize;
    std::string mFormat;
    uint32_t mContentId = ClipboardRMI::cNoId;
    std::atomic<bool> mCanceled{false};
    bool mEndReached = false;
    std::atomic<int> mState{Idle};
    // The calls of the read step not yet run through; the one that made it 1 runs them.
    std::atomic<int> mReentry{0};
    uint64_t mReadOffset = 0;
    std::deque<int> mPendingReads;
    std::set<uint32_t> mPendingTransactions;
    // Guards what other threads read: the data, the announced size and the error.
    mutable std::mutex mProgressLock;
    hx::mem::MemoryAtomList mData;
    unsigned long mTotalSize = 0;
    hx::ErrorID mLastError = hx::NoError;
    ClipboardServer* mLocalServer = nullptr;
    ClipboardClient* mRemoteSource = nullptr;
    hx::smart_ptr::HoldAlive mSourceHold;
    SmartPtr<block_device::BlockDeviceStreamClient> mStream;
};

} // namespace service
