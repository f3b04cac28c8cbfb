#pragma once
// Where local code uses a remote clipboard: the clipboard object in its client role, plus the
// opening of remote file streams over one format of the remote clipboard's content.
//
// Streams: the first stream client for a (format, content) key becomes the hidden master that
// talks to the home's stream; every caller holds a slave of it. The home is asked to make its
// side of the stream ("createStreamRequest") once per key while the master is bound to a live
// home stream; after the master lost its home, the next call binds it again.
//
// Threads: used on its owner thread, where incoming calls are delivered too.

#include "clipboard/ClipboardRMI.h"

#include <utility>

namespace sl {
class TypeRepository;
}

namespace service {

namespace block_device {
class BlockDeviceStreamClient;
}

class ClipboardClient : public ClipboardRMI {
    SL_REFLECTED_CLASS(ClipboardClient, "service::ClipboardClient")
public:
    using Stream = SmartPtr<block_device::BlockDeviceStreamClient>;

    ClipboardClient() = default;
    explicit ClipboardClient(const std::string& path) : ClipboardRMI(path) {}
    ~ClipboardClient() override;
    static void describe(sl::ClassDescription<ClipboardClient>& c);
    // Registers the client, the stream client and the weak reference, in this order, so that
    // a peer's objects of these types can be made here.
    static void configureTypeRepository(sl::TypeRepository& types);

    // A stream client over the format of that content and the transaction id of the
    // "createStreamRequest" that belongs to it (no request is sent when the master is bound
    // already; its answer comes as a result response under the id).
    std::pair<Stream, uint32_t> createStream(const std::string& format, uint32_t contentId);

private:
    // Whether the master is neither subscribing nor subscribed to a home stream.
    static bool isUnbound(const block_device::BlockDeviceStreamClient& master);
};

} // namespace service
