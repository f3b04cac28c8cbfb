// Clipboard traffic as peers may send it, fed to a clipboard server, a relaying proxy and a
// client on one RPC server: requests, responses and events with any transaction ids, from any
// of three channels, with format names, weak references (to the server itself, to a holder
// of this server, to another kind of object, to nowhere) and stream names of any shape.
// Whatever arrives: no crash, no channel is sent more responses than requests came from it, so
// no request is answered on another channel, and an event from a channel that is not the
// object's home changes nothing the object announces and goes nowhere.
//
// Input: a sequence of operations, each an opcode byte and its fields (numbers as 4
// little-endian bytes, names with a 1-byte length); a field cut short reads as zeros.
#include "FuzzBytes.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/WeakReferenceData.h"
#include "support/RemotableTestClasses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using service::ClipboardRMI;
using sl::presentation::WeakReferenceData;

class Input : public fuzz_support::FuzzBytes {
public:
    using FuzzBytes::FuzzBytes;
    std::string name()
    {
        static const char* const known[] = {"air:text", "air:html", "melko:preserved", "", "s1", "Board", "Holder_m"};
        const uint8_t length = byte();
        if (length < 7)
            return known[length];
        std::string s;
        for (uint8_t i = 0; i < length % 40 && !done(); ++i)
            s.push_back(static_cast<char>(byte()));
        return s;
    }
};

const char* const cResponses[] = {"onResultResponse", "onDataResponse", "onRenderResponse"};
const char* const cEvents[] = {"onDataProgressEvent", "onChangedContentEvent"};

// What a clipboard object announces.
struct Announced {
    ClipboardRMI::Formats formats;
    const void* source;
    uint32_t contentId;
    uint32_t progress;
    uint32_t total;

    explicit Announced(const ClipboardRMI& object)
        : contentId(object.contentId()), progress(object.progress()), total(object.total())
    {
        ClipboardRMI::OwnerRef ref;
        object.getClipboardFormats(formats, ref);
        source = ref.get();
    }
    bool operator==(const Announced& other) const
    {
        return formats == other.formats && source == other.source && contentId == other.contentId &&
               progress == other.progress && total == other.total;
    }
};

struct ClipboardCallsRig {
    // Channel 0 leads to the homes of the proxy and the client; 1 and 2 to requesters.
    test_support::RecordingServer server{"viewer", 3};
    SmartPtr<service::ClipboardServer> board{new service::ClipboardServer("Board")};
    SmartPtr<service::ClipboardServer> holder{new service::ClipboardServer("Holder")};
    SmartPtr<ClipboardRMI> proxy{new ClipboardRMI("peer/Relay")};
    SmartPtr<service::ClipboardClient> client{new service::ClipboardClient("peer/Board")};
    SmartPtr<sl::IExternizable> stranger{new sl::IExternizable("Stranger")};
    int requestsFrom[3] = {0, 0, 0};

    ClipboardCallsRig()
    {
        const std::vector<sl::IExternizable*> objects{board.get(), holder.get(), proxy.get(), client.get(),
                                                      stranger.get()};
        for (sl::IExternizable* object : objects)
            server->assignObject(object);
        holder->setClipboardData({{"air:text", hx::mem::MemoryAtomList("hello", 5)}});
        proxy->setWorkBehaviour(sl::IS_PROXY);
        client->setWorkBehaviour(sl::IS_CLIENT);
        for (ClipboardRMI* relay : {proxy.get(), static_cast<ClipboardRMI*>(client.get())})
            relay->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                        server.channel(0).id(), false, hx::NoError);
        for (int requester : {1, 2}) {
            board->mSubscribtionStateMatrix.Set(server.channel(requester).id(), sl::IExternizable::Subscriber);
            proxy->mSubscribtionStateMatrix.Set(server.channel(requester).id(), sl::IExternizable::Subscriber);
        }
    }

    ClipboardRMI::OwnerRef reference(Input& in)
    {
        switch (in.byte() % 5) {
        case 0:
            return WeakReferenceData::createWeakReference(*board);
        case 1:
            return WeakReferenceData::createWeakReference(*holder);
        case 2:
            return WeakReferenceData::createWeakReference(*stranger);
        case 3:
            return ClipboardRMI::OwnerRef();
        default:
            return WeakReferenceData::createWeakReference(in.name() + "/" + in.name(), in.name());
        }
    }
    ClipboardRMI& target(Input& in)
    {
        const uint8_t which = in.byte() % 3;
        return which == 0 ? static_cast<ClipboardRMI&>(*board) : which == 1 ? *proxy : *client;
    }
    uint32_t id(Input& in) { return in.byte() < 128 ? in.byte() % 8 : in.number(); }

    template <class... A> void receive(ClipboardRMI& object, int channel, const std::string& method, A... args)
    {
        test_support::Receiving receiving(server.server(), server.channel(channel).id());
        sl::ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        object.rawInvoke(method, container);
    }

    int eventsSent() const
    {
        int sent = 0;
        for (int channel = 0; channel < 3; ++channel)
            for (const char* method : cEvents)
                sent += server.channel(channel).calls(method);
        return sent;
    }

    void run(Input& in)
    {
        const uint8_t op = in.byte() % 11;
        ClipboardRMI& object = target(in);
        const int channel = in.byte() % 3;
        if (op < 6)
            ++requestsFrom[channel];
        // Channel 0 is the home of the proxy and the client; the board is a home itself.
        const bool foreignEvent = op >= 9 && (channel != 0 || &object == board.get());
        const Announced before(object);
        const int sentBefore = eventsSent();
        deliver(in, op, object, channel);
        if (foreignEvent && (!(Announced(object) == before) || eventsSent() != sentBefore))
            std::abort();
    }

    void deliver(Input& in, uint8_t op, ClipboardRMI& object, int channel)
    {
        switch (op) {
        case 0:
            receive(object, channel, "getDataAsyncRequest", id(in), in.name());
            break;
        case 1:
            receive(object, channel, "setDataByReferenceRequest", id(in), ClipboardRMI::Formats{in.name(), in.name()},
                    in.number(), reference(in));
            break;
        case 2:
            receive(object, channel, "setDataByValueRequest", id(in),
                    ClipboardRMI::Content{{in.name(), hx::mem::MemoryAtomList("x", 1)}});
            break;
        case 3:
            receive(object, channel, "clearAsyncRequest", id(in));
            break;
        case 4:
            receive(object, channel, "createStreamRequest", id(in), in.name(), in.name(), in.number());
            break;
        case 5:
            receive(object, channel, "renderDataAsyncRequest", id(in), ClipboardRMI::Formats{in.name()});
            break;
        case 6:
            receive(object, channel, "onResultResponse", id(in), static_cast<hx::ErrorID>(in.number()));
            break;
        case 7:
            receive(object, channel, "onDataResponse", id(in),
                    ClipboardRMI::FormatData{in.name(), hx::mem::MemoryAtomList("y", 1)});
            break;
        case 8:
            receive(object, channel, "onRenderResponse", id(in), ClipboardRMI::Sizes{{in.name(), in.number()}});
            break;
        case 9:
            receive(object, channel, "onDataProgressEvent", in.number(), in.number());
            break;
        default:
            receive(object, channel, "onChangedContentEvent", ClipboardRMI::Formats{in.name()}, in.number(),
                    reference(in));
            break;
        }
    }

    void check() const
    {
        for (int channel = 1; channel < 3; ++channel) {
            int responses = 0;
            for (const char* method : cResponses)
                responses += server.channel(channel).calls(method);
            if (responses > requestsFrom[channel])
                std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClipboardCallsRig rig;
    Input in(data, size);
    for (int steps = 0; !in.done() && steps < 128; ++steps) {
        rig.run(in);
        rig.check();
    }
    return 0;
}
