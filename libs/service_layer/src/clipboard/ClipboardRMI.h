#pragma once
// A peer's clipboard as a remotable object: the one contract of the clipboard between the
// peers of a ZOZ connection. One class serves three roles, chosen by the working behaviour:
// the server (home) owns a content and carries out requests, the client is where local code
// asks a remote clipboard and hears its answers, and a proxy relays between clients below it
// and a home above it.
//
// The content is mirrored as announced by the home: its format names, its content id and a
// weak reference to the clipboard object that holds the bytes. The bytes of a format travel
// as opaque byte buffers and are never read here.
//
// Transaction ids: every request passing through the object is recorded under the id with
// which it travels on (a fresh one on a proxy and on a server, the requester's own on a
// client), with the channel it came from and the requester's id, so that its response goes
// back on that channel alone with the requester's id again. Ids are unique per process, not
// between processes: a home keys its requests by its own fresh ids, so two requesters with
// equal ids still get their own answers.
//
// Threads: the pending-request table, the content and the listener set are guarded by the
// object's reader/writer lock; listeners are told after it has been released, so a listener
// may wait on another thread that uses the object. Removing a listener waits until its calls
// running on other threads have returned, so a listener may leave in its destructor; one that
// leaves inside its own call does not wait for that call. Incoming calls run on the object's
// owner thread.

#include "ErrorID.h"
#include "clipboard/ClipboardFormats.h"
#include "delegate/CallBack.h"
#include "presentation/IExternizable.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace service {

class ClipboardRMI : public sl::IExternizable {
    SL_REFLECTED_CLASS(ClipboardRMI, "service::ClipboardRMI")
public:
    using Formats = ClipboardFormatList;
    using Content = ClipboardContentList;
    using Sizes = ClipboardSizeList;
    using FormatData = std::pair<std::string, hx::mem::MemoryAtomList>;
    using OwnerRef = SmartPtr<sl::presentation::WeakReferenceData>;

    // The instance name of a computer's own clipboard object.
    static constexpr const char* cSystemClipboardName = "SystemClipboard";
    static constexpr const char* cDragAndDropClipboardName = "DragAndDropClipboard";
    // A transaction id that is never recorded, and the content id before the first change.
    static constexpr uint32_t cNoId = 0xFFFFFFFF;
    // The reply channel of a request issued here, outside the handling of an incoming call.
    static constexpr int cLocalChannel = -2;

    // Where a recorded request's response goes back to.
    class RequestInfo : public hx::smart_ptr::Obj {
    public:
        RequestInfo(int replyChannel, uint32_t requesterId) : mReplyChannel(replyChannel), mRequesterId(requesterId) {}
        const int mReplyChannel;
        const uint32_t mRequesterId;
    };

    // A local listener. The set holds plain pointers: a listener leaves it before it dies.
    class IClipboardEvent : public virtual hx::smart_ptr::Obj {
    public:
        virtual void onResultResponse(uint32_t id, hx::ErrorID result) {}
        virtual void onDataResponse(uint32_t id, const FormatData& data) {}
        virtual void onRenderResponse(uint32_t id, const Sizes& sizes) {}
        virtual void onDataProgressEvent(uint32_t progress, uint32_t total) {}
        virtual void onChangedContentEvent(const Formats& formats, uint32_t contentId, const OwnerRef& source) {}
    };

    // The default constructor makes no system-clipboard check: the factory's configure does.
    ClipboardRMI() = default;
    explicit ClipboardRMI(const hx::Empty& empty) : IExternizable(empty) {}
    explicit ClipboardRMI(const std::string& name);

    static void describe(sl::ClassDescription<ClipboardRMI>& c);

    // Requests: recorded, then sent to the home unless this object is the home ------------
    virtual void getDataAsyncRequest(uint32_t id, const std::string& format);
    virtual void setDataByReferenceRequest(uint32_t id, const Formats& formats, uint32_t contentId,
                                           const OwnerRef& source);
    virtual void setDataByValueRequest(uint32_t id, const Content& content);
    virtual void clearAsyncRequest(uint32_t id);
    virtual void createStreamRequest(uint32_t id, const std::string& streamName, const std::string& format,
                                     uint32_t contentId);
    virtual void renderDataAsyncRequest(uint32_t id, const Formats& formats);
    // Responses: relayed back the way the request came, then told to the listeners ---------
    virtual void onResultResponse(uint32_t id, hx::ErrorID result);
    virtual void onDataResponse(uint32_t id, const FormatData& data);
    virtual void onRenderResponse(uint32_t id, const Sizes& sizes);
    // Events: taken only from the home or from here, then announced ----------------------
    virtual void onDataProgressEvent(uint32_t progress, uint32_t total);
    virtual void onChangedContentEvent(const Formats& formats, uint32_t contentId, const OwnerRef& source);

    // Local entry operations: each sends its request under a new transaction id and answers it.
    uint32_t setClipboardData(const Content& content);
    uint32_t setClipboardRef(const Formats& formats, uint32_t contentId, const OwnerRef& source);
    uint32_t clearAsync();
    uint32_t renderDataAsync(const Formats& formats);
    uint32_t getClipboardDataAsync(const std::string& format);

    void getClipboardFormats(Formats& formats, OwnerRef& source) const;
    uint32_t contentId() const;
    uint32_t progress() const;
    uint32_t total() const;
    bool hostsSystemClipboard() const;
    // 0 after every local entry call; the result of the last result response.
    hx::ErrorID lastClipboardError() const;
    // The transaction ids of the requests still waiting for their response, ascending.
    std::vector<uint32_t> pendingRequests() const;

    // The object-cache key of a stream over one format of one content of this clipboard:
    // "<format>-$<content id in hex>@<location of this object>", cut after 254 characters.
    std::string createHash(const std::string& format, uint32_t contentId) const;

    // Adding a listener twice keeps one entry; removing an absent one does nothing. Removing
    // one returns once no other thread is inside one of its calls.
    void subscribeClipboardEvents(IClipboardEvent* listener);
    void unsubscribeClipboardEvents(IClipboardEvent* listener);

    void configure(const std::string& path, sl::BehaviourTraitsConstants workBehaviour, bool autoLifeCycle,
                   unsigned delayMs, unsigned retryMs) override;
    void onClientsChangingSubscribtion(bool) override {}
    // On a client, every open request ends with one result carrying the loss error.
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    // Records a request under the id with which it travels on and answers that id; the id
    // cNoId passes unrecorded.
    uint32_t translateForeward(uint32_t id);
    // Takes the request's record out: its reply channel and the requester's id. An unknown id
    // is logged and answers cLocalChannel, so that nothing is relayed.
    std::pair<int, uint32_t> translateBackward(uint32_t id);

protected:
    // The request step of every request method: records it and, unless this object is the
    // home, sends it on under the id it travels with. Answers that id, under which a home
    // answers the request.
    template <class... P, class... A>
    uint32_t forwardRequest(void (ClipboardRMI::*request)(uint32_t, P...), uint32_t id, const A&... args);
    // Starts a local entry call: clears the last error and draws a new transaction id.
    uint32_t beginEntry();
    // The events' step, which the home also takes for its own changes, whichever channel the
    // request that made them came in on: taken in, relayed to the subscribers unless on a
    // client, told to the listeners.
    void announceProgress(uint32_t progress, uint32_t total);
    void announceContent(const Formats& formats, uint32_t contentId, const OwnerRef& source);

private:
    void verifyIfNeedClipboardOwnership(const std::string& name);
    bool hasBehaviour(uint32_t bit) const { return (getWorkBehaviour() & bit) != 0; }
    // Relays a response to the request's reply channel, off a client.
    template <class V> void relayResponse(void (ClipboardRMI::*response)(uint32_t, V), int channel, uint32_t id,
                                          const std::decay_t<V>& value);
    // Tells every listener, after the lock is released; one that left meanwhile is skipped.
    // Each call runs inside its listener's token, which its removal waits for.
    template <class Call> void notifyListeners(Call call);

    std::map<uint32_t, SmartPtr<RequestInfo>> mPendingRequests;
    Formats mFormats;
    uint32_t mContentId = cNoId;
    OwnerRef mRefSource;
    bool mHostsSystemClipboard = false;
    uint32_t mProgress = 0;
    uint32_t mTotal = 0;
    // Cut when the listener leaves; the calls of a listener enter its token.
    using ListenerToken = hx::delegate::comfort::ConnectionToken;
    std::map<IClipboardEvent*, SmartPtr<ListenerToken>> mListeners;
    hx::ErrorID mLastClipboardError = hx::NoError;
};

template <class... P, class... A>
uint32_t ClipboardRMI::forwardRequest(void (ClipboardRMI::*request)(uint32_t, P...), uint32_t id, const A&... args)
{
    const uint32_t travelling = translateForeward(id);
    if (!hasBehaviour(sl::IS_SERVER))
        remoteInvoke(sl::AddressLabel(), request, travelling, args...);
    return travelling;
}

} // namespace service
