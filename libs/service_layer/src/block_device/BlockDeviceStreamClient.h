#pragma once
// The proxy side of a remote file stream: local code opens, reads, writes, truncates and
// closes a file another peer owns. A read of any byte range becomes one block request per
// block and ends as one finished read with exactly the requested bytes; finished reads stay
// until their user removes them. A listener hears of every answer, with the request's id.
//
// Threads: events arrive on the master's owner thread and reach a slave synchronously; the
// read maps are guarded by the object's lock; the listener is called after the lock is
// released, held alive, so it may call back into the client.
//
// Peer input: a block outside the read's range is ignored; a block that inflates beyond one
// chunk ends its read with sl_DataContentError; offsets and lengths travel as 32-bit values,
// so a range reaching beyond 4 GiB - 1 is refused with hx_NotSupportedFormat.

#include "block_device/BlockDeviceStreamRMI.h"

#include <map>
#include <string>
#include <utility>

namespace service::block_device {

class BlockDeviceStreamClient : public BlockDeviceStreamRMI {
    SL_REFLECTED_CLASS(BlockDeviceStreamClient, "service::block_device::BlockDeviceStreamClient")
public:
    class IStreamEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onFileStreamIOErrorEvent(int requestId, const std::string& type, const std::string& text,
                                              int error, EVENT_PROPERTIES properties)
        {
        }
        virtual void onFileStreamIOResultEvent(int requestId, const std::string& type, hx::ErrorID error) {}
        virtual void onReadBytesEvent(int requestId, int block, const hx::mem::MemoryAtomList& bytes, bool compressed,
                                      EVENT_PROPERTIES properties)
        {
        }
    };

    class PendingReadRequest : public hx::smart_ptr::Obj {
    public:
        PendingReadRequest(int id, uint32_t offset, uint32_t length);
        // Adds a piece of a block of the range; false for a block outside it.
        bool append(uint32_t block, const hx::mem::MemoryAtomList& bytes, bool compressed, bool first, bool last);
        std::pair<uint32_t, uint32_t> getRequestProgress() const;
        // The requested bytes, inflated and trimmed to the range.
        hx::ErrorID move(hx::mem::MemoryAtomList& out);

        int mRequestId;
        uint32_t mFirstBlock;
        uint32_t mEndBlock;
        int mOutstandingBlocks;
        uint32_t mByteOffset;
        uint32_t mByteLength;
        BlockCache mBlockCache;
    };

    class FinishedReadRequest : public hx::smart_ptr::Obj {
    public:
        hx::mem::MemoryAtomList mData;
        hx::ErrorID mError = hx::NoError;
    };

    BlockDeviceStreamClient(const sl::IExternizable& parent, const std::string& hash);
    BlockDeviceStreamClient();
    ~BlockDeviceStreamClient() override;

    static void describe(sl::ClassDescription<BlockDeviceStreamClient>& c);

    // Each answers the request id, or -1 when the stream is in the wrong state for it.
    int open(const std::string& mode);
    int read(uint64_t offset, uint64_t length);
    int write(uint64_t offset, const hx::mem::MemoryAtomList& bytes, bool compressed);
    int truncate(uint64_t length);
    int close();
    // Gives every request of this client up and closes; answers the close's id or -1.
    int abort();

    std::pair<uint32_t, uint32_t> getRequestProgress(int requestId) const;
    // The finished read's bytes (valid until removeFinishedReadRequest) and error, or none
    // and hx_FileDoesNotExists.
    std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID> getFinishedReadRequest(int requestId) const;
    void removeFinishedReadRequest(int requestId);

    void onIOErrorEvent(int transaction, const std::string& type, const std::string& text, hx::ErrorID error,
                        EVENT_PROPERTIES properties) override;
    void onIOResultEvent(int transaction, const std::string& type, hx::ErrorID error) override;
    bool onReadBytesEvent(int transaction, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                          EVENT_PROPERTIES properties) override;

    // Set and cleared by its user under the object's write lock.
    IStreamEvent* mStreamEvent = nullptr;

private:
    // The request id an event answers, or -1 when the event is not this client's own.
    int ownRequestId(int transaction) const;
    // A read refused before anything is sent: finished at once with the error.
    int refuseRead(hx::ErrorID error);
    void finishPendingReadRequest(std::map<int, SmartPtr<PendingReadRequest>>::iterator entry, hx::ErrorID error);
    IStreamEvent* listener(hx::smart_ptr::HoldAlive& alive) const;

    std::map<int, SmartPtr<PendingReadRequest>> mPendingReadRequests;
    std::map<int, SmartPtr<FinishedReadRequest>> mFinishedReadRequests;
};

} // namespace service::block_device
