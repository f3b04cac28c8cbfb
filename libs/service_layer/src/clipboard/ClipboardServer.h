#pragma once
// The home of a clipboard: it keeps a content as an ordered cache of (format, bytes) pairs and
// carries out the peers' requests on it: formats and data, the sizes of rendered formats, a
// remote file stream over one format, and the replacement or clearing of the content.
//
// A content is held by value in the cache, or named by reference: then the reference says
// which clipboard object holds the bytes, and the formats are fetched from there on demand
// ("rendering"). Only a clipboard server of this RPC server that holds its content itself is
// fetched from; any other reference, as a peer may send, answers hx_WrongFormat.
//
// The home named "SystemClipboard" hosts the computer's own clipboard: content it is given
// goes to the local clipboard, and the local clipboard's changes are announced to the peers.
//
// Streams: a peer names the stream it wants, under the instance name of its stream proxy. A
// new name gets a stream server pair made here (a master over the format's bytes, renamed
// with "_m", and a slave under the name); a name that already names a slave of this
// clipboard's stream of that format is reused; any other existing object is refused.
//
// Every request is answered exactly once, under the id it was recorded with on arrival.
//
// Rendering for the local clipboard: when the local clipboard asks for formats whose content
// lives elsewhere, one copy job (the render job) fetches them one after the other; each
// format it brings for the current content joins the cache, and once every format is fetched
// or has waited 60 s the cache goes to the local clipboard. Nothing blocks meanwhile: a 200 ms
// timer reports the job's progress to the peers (back to (0, 0) once the job is done) and
// moves the rendering on.
//
// Threads: requests arrive on the owner thread; the local clipboard, the render job and the
// progress timer may call from others. The content cache, the render job and the rendering
// state share one lock, never held while listeners or other objects are called.

#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"
#include "time/LayerTimer.h"

#include <mutex>

namespace sl {
class TypeRepository;
}

namespace service {

class CopyClipboard;

class ClipboardServer : public ClipboardRMI, public ClipboardLCI::IClipboardEvent {
    SL_REFLECTED_CLASS(ClipboardServer, "service::ClipboardServer")
public:
    ClipboardServer();
    explicit ClipboardServer(const std::string& path);
    ~ClipboardServer() override;
    static void describe(sl::ClassDescription<ClipboardServer>& c);
    // Registers the stream server, the stream client, the weak reference and the clipboard
    // server, in this order.
    static void configureTypeRepository(sl::TypeRepository& types);
    void configure(const std::string& path, sl::BehaviourTraitsConstants workBehaviour, bool autoLifeCycle,
                   unsigned delayMs, unsigned retryMs) override;

    void getDataAsyncRequest(uint32_t id, const std::string& format) override;
    void setDataByReferenceRequest(uint32_t id, const Formats& formats, uint32_t contentId,
                                   const OwnerRef& source) override;
    void setDataByValueRequest(uint32_t id, const Content& content) override;
    void clearAsyncRequest(uint32_t id) override;
    void createStreamRequest(uint32_t id, const std::string& streamName, const std::string& format,
                             uint32_t contentId) override;
    void renderDataAsyncRequest(uint32_t id, const Formats& formats) override;

    // The cached bytes of the format (shared, not copied) after rendering it; hx_WrongFormat
    // when it is not cached then.
    hx::ErrorID getData(hx::mem::MemoryAtomList& out, const std::string& format);
    // Fills the cache for the formats from where the content lives; sl_CannotResolveRoute when
    // it lives in no clipboard server of this process that holds it itself.
    hx::ErrorID renderData(const Formats& formats);
    void releaseContent();
    // A copy of the cache, in order.
    Content content() const;

    // The local clipboard changed; a change this server made itself is not announced back.
    void onClipboardChanged(const SmartPtr<ClipboardLCI>& clipboard, const ClipboardFormatList& formats,
                            unsigned int contentId) override;
    // The local clipboard wants the bytes of formats it was offered by reference: they are
    // rendered by the render job, then the cache is handed to it; when it says they are
    // rendered already, the cache goes at once. Returns at once.
    void onClipboardRendering(const SmartPtr<ClipboardLCI>& clipboard, const ClipboardFormatList& formats,
                              bool alreadyRendered) override;

    // The render job has ended: its bytes join the cache when they belong to the current content.
    void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result);
    // Reports the render job's progress when it changed; (0, 0) without a running job.
    void fireProgressEvent();
    // The timer's work: the progress report, then the rendering moves on.
    static void onTimer(void* jobEvents, const unsigned long& nowQs);
    // How long one format may take to render.
    static constexpr uint64_t cRenderWaitMs = 60000;
    static constexpr unsigned cProgressPeriodMs = 200;

private:
    void acquireSystemClipboardIfNecessary();
    // Takes the content as given and announces it under a new content id.
    void storeContent(const Content& content);
    // The clipboard server of this RPC server that holds the referenced content itself.
    ClipboardServer* resolveHolder(hx::smart_ptr::HoldAlive& pin, const OwnerRef& source) const;
    hx::ErrorID renderFromLocalClipboard(const Formats& wanted, const Formats& announced);
    hx::ErrorID renderFromHolder(const Formats& wanted, const OwnerRef& source);
    bool isCached(const std::string& format) const;
    void cache(const std::string& format, const hx::mem::MemoryAtomList& bytes);
    // Makes or reuses the stream server that a peer's stream proxy named streamName meets.
    hx::ErrorID provideStream(const std::string& streamName, const std::string& format, uint32_t contentId);
    SmartPtr<sl::IExternizable> makeStreamPair(const std::string& streamName, const std::string& format,
                                               const std::string& hash);

    // The render job's listener and the timer's context; it outlives the server while the
    // timer or the job holds it and reaches the server only until the server detaches it.
    class HandleJobEvents : public Job::IJobEvent {
    public:
        explicit HandleJobEvents(ClipboardServer* server) : mServer(server) {}
        void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result) override;
        void tick();
        void detach();

    private:
        std::recursive_mutex mLock;
        ClipboardServer* mServer;
    };

    void initRenderJob();
    void releaseRenderJob();
    SmartPtr<CopyClipboard> renderJob() const;
    // Starts the next waiting format when the job is free; gives the running one up after
    // cRenderWaitMs; hands the cache over when no format is left.
    void continueRendering();
    bool startNextFormat(const SmartPtr<CopyClipboard>& job);
    void handToLocalClipboard();

    SmartPtr<ClipboardLCI> mClipboard;
    mutable std::mutex mContentLock;
    Content mContent;
    SmartPtr<HandleJobEvents> mJobEvents;
    SmartPtr<CopyClipboard> mRenderJob;
    unsigned int mTimer = hx::time::LayerTimer::INVALID_HANDLE;
    // Rendering for the local clipboard: the formats still to fetch, the one in the job and
    // when its wait runs out, and whether any format came.
    Formats mRenderQueue;
    std::string mRendering;
    uint64_t mRenderDeadlineMs = 0;
    bool mRenderedAny = false;
};

} // namespace service
