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
// Threads: requests arrive on the owner thread; the local clipboard may call from others. The
// content cache has its own lock, never held while listeners or other objects are called.

#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardRMI.h"

#include <mutex>

namespace sl {
class TypeRepository;
}

namespace service {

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
    // Fills the cache for the formats from where the content lives.
    hx::ErrorID renderData(const Formats& formats);
    void releaseContent();
    // A copy of the cache, in order.
    Content content() const;

    // The local clipboard changed; a change this server made itself is not announced back.
    void onClipboardChanged(const SmartPtr<ClipboardLCI>& clipboard, const ClipboardFormatList& formats,
                            unsigned int contentId) override;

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

    SmartPtr<ClipboardLCI> mClipboard;
    mutable std::mutex mContentLock;
    Content mContent;
};

} // namespace service
