#pragma once
// The home of a remote file stream: one object per served stream on the peer that owns the
// data. It executes the FileStream requests on a local block device one at a time on its
// owner thread, answers with the FileStream events, and while the stream is read it watches
// the device and tells every proxy to drop its cached blocks when the data changes.
// Servers with equal hash on one RPC server pair as master and slaves; a slave's requests run
// on the master's device.
//
// Threads: requests other than the abort are queued on the owner thread (the parent's, or
// "FileRMI_WorkerThread" for a default-constructed server). An abort cancels at once on the
// decoding thread and posts only its answer. The observer timer fires on the timer thread and
// only posts. Offsets and lengths on the wire are 32-bit: a block read starting or a write
// reaching beyond 4 GiB - 1 is refused with hx_NotSupportedFormat rather than wrapped. A server without a
// device answers every request with sl_WrongState.

#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamRMI.h"
#include "io/Path.h"

#include <boost/function.hpp>

#include <set>
#include <string>

namespace service::filesystem {
extern const char FileRMI_WorkerThread_Type[];
}

namespace service::block_device {

class BlockDeviceStreamServer : public BlockDeviceStreamRMI, public hx::io::NotifyInterface {
    SL_REFLECTED_CLASS(BlockDeviceStreamServer, "service::block_device::BlockDeviceStreamServer")
public:
    // The observer stops at its first tick this long after the last device read.
    static constexpr int64_t cObserverWatchMs = 180000;
    static constexpr unsigned cObserverPeriodMs = 2500;
    // The cancelled ids kept at most before an abort adds its own (see abortRequest).
    static constexpr size_t cMaxCanceledIds = 4096;

    // With rootSubscriberFromCall, the channel of the remote call running on this thread
    // becomes the server's root subscriber (with autoLifeCycle the server lives while it stays).
    BlockDeviceStreamServer(const sl::IExternizable& parent, const std::string& hash,
                            const SmartPtr<BlockDeviceLCI>& device, SHARE_PROPERTIES share, bool autoLifeCycle,
                            const std::string& name, bool rootSubscriberFromCall);
    BlockDeviceStreamServer();
    ~BlockDeviceStreamServer() override;

    static void describe(sl::ClassDescription<BlockDeviceStreamServer>& c);

    void openAsyncRequest(int transaction, AccessMode mode) override;
    void closeRequest(int transaction) override;
    void abortRequest(int transaction, const std::set<int>& transactions, bool all) override;
    void readBlockRequest(int transaction, unsigned block) override;
    void truncateRequest(int transaction, unsigned length) override;
    void writeBytesRequest(int transaction, unsigned offset, const hx::mem::MemoryAtomList& data,
                           bool compressed) override;
    void onClientsChangingSubscribtion(bool hasClientRoot) override;
    void onChange(hx::io::Notify what) override;

    // Executors, run on the master with the local transaction; each answers the request.
    bool open(int t, AccessMode mode);
    bool readBlock(int t, unsigned block);
    bool writeBytes(int t, unsigned offset, const hx::mem::MemoryAtomList& data, bool compressed);
    bool truncate(int t, unsigned length);
    bool close(int t);
    bool abort(int t, const std::set<int>& transactions, bool all);

    void startFileObserver();
    void stopFileObserver();
    static void onTimer(void* context, const unsigned long& nowQs);
    void inspectChanges();
    void sendResetCacheEvent();

    bool isObserving() const;
    // How many request ids aborts have named since the last open.
    size_t canceledCount() const;
    const SmartPtr<BlockDeviceLCI>& device() const { return mDevice; }

private:
    // Whether the request's id was named by an abort; such requests are dropped.
    bool isCanceled(int transaction) const;
    // Runs fn on the owner thread: at once when already there, else posted (false when the
    // owner thread takes no calls).
    bool onOwnerThread(const boost::function<void()>& fn);
    // The device of a request that needs an open one; answers the request's error otherwise.
    BlockDeviceLCI* openDevice(int t);

    unsigned int mObserverTimer;
    int64_t mObserverDeadlineMs = 0;
    SmartPtr<BlockDeviceLCI> mDevice;
    std::set<int> mCanceledInSequences;
};

} // namespace service::block_device
