// Requests to a recording server on an RPC server, from its own process and from peers: start
// with movie and player paths of any bytes, pause, resume, stop and state requests, a peer's
// state reports of any state, movie path, duration and error, and the local source requests
// with references to a recordable object, to one that is not, to the recorder's own control
// slots, to nowhere and to paths of any bytes. Whatever arrives: no crash; a peer's start,
// pause, stop or state report changes neither state nor movie path; no data source records
// unless the recorder is RECORDING; and a local stop always ends in STOPPED.
//
// The local calls write below a temporary folder: their movie names are made of letters only.
// A peer's movie name is taken as it comes below that folder, so a peer that got through
// would show as a changed state before anything else.
//
// Input: a sequence of calls, each a byte choosing peer or local, an opcode byte and the
// call's fields in the order of its arguments (texts with a length byte, numbers as 4
// little-endian bytes); a field cut short reads as zeros.
#include "FuzzBytes.h"
#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/WeakReferenceData.h"
#include "recording/flash/FlashRecorderServer.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"

#include "SerializationLifetime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using service::messaging::SharedPropertyServer;
using service::recording::FlashRecorderServer;
using service::recording::RecorderRMI;
using sl::presentation::WeakReferenceData;

class Input : public fuzz_support::FuzzBytes {
public:
    using FuzzBytes::FuzzBytes;
    // A name of lower-case letters, at most 8 of them, never empty.
    std::string letters()
    {
        std::string name(1 + byte() % 8, 'a');
        for (char& c : name)
            c = static_cast<char>('a' + byte() % 26);
        return name;
    }
};

struct RecorderRig {
    test_support::SteppedTimer timer;
    test_support::TempFolder folder;
    // Channel 0 is a peer.
    test_support::RecordingServer server{"viewer", 1};
    SmartPtr<FlashRecorderServer> recorder{new FlashRecorderServer};
    SmartPtr<SharedPropertyServer> recordable{new SharedPropertyServer("Screen")};
    SmartPtr<demo::CounterServer> stranger{new demo::CounterServer("Counter")};

    RecorderRig()
    {
        recorder->configure("Recorder", sl::IS_SERVER, false, 0, 0);
        recordable->configure("Screen", sl::IS_SERVER, false, 0, 0);
        for (sl::IExternizable* object : {static_cast<sl::IExternizable*>(recorder.get()),
                                          static_cast<sl::IExternizable*>(recordable.get()),
                                          static_cast<sl::IExternizable*>(stranger.get())})
            server->assignObject(object);
    }
    ~RecorderRig()
    {
        server->removeObject(recorder.get());
        recorder.reset();
    }

    SmartPtr<WeakReferenceData> reference(Input& in)
    {
        switch (in.byte() % 6) {
        case 0:
            return WeakReferenceData::createWeakReference(*recordable);
        case 1:
            return WeakReferenceData::createWeakReference(*stranger);
        case 2:
            return WeakReferenceData::createWeakReference(*recorder->recordingStreamProperties());
        case 3:
            return {};
        case 4: {
            const std::string path = server->getNetworkAddress() + in.text();
            return WeakReferenceData::createWeakReference(path, in.text());
        }
        default: {
            const std::string path = in.text();
            return WeakReferenceData::createWeakReference(path, in.text());
        }
        }
    }
    SmartPtr<sl::IExternizable> object(Input& in)
    {
        switch (in.byte() % 3) {
        case 0:
            return recordable;
        case 1:
            return stranger;
        default:
            return {};
        }
    }

    template <class... A> void call(int channel, const char* method, A... args)
    {
        const sl::CallerChannelScope caller(channel);
        sl::ArgContainer container;
        ((container.mArgs[container.mCount++] = &args), ...);
        if (recorder->rawInvoke(method, container) != hx::NoError)
            std::abort();
    }

    void fromPeer(Input& in)
    {
        const int channel = server.channel(0).id();
        const RecorderRMI::RecState state = recorder->getState();
        const std::string movie = recorder->getMoviePath();
        switch (in.byte() % 5) {
        case 0: {
            const std::string movie = folder / in.text();
            const std::string player = in.text();
            const unsigned int interval = in.number();
            call(channel, "startRecordingRequest", movie, player, interval, bool(in.byte() & 1));
            break;
        }
        case 1:
            call(channel, "pauseRequest", bool(in.byte() & 1));
            break;
        case 2:
            call(channel, "stopRecordingRequest");
            break;
        case 3:
            call(channel, "getStateRequest");
            break;
        default: {
            const auto reported = static_cast<RecorderRMI::RecState>(in.number());
            const std::string path = in.text();
            const uint64_t durationMs = in.number();
            const auto error = static_cast<hx::ErrorID>(in.number());
            call(channel, "onStateEvent", reported, path, durationMs, error);
            break;
        }
        }
        if (recorder->getState() != state || recorder->getMoviePath() != movie)
            std::abort();
    }

    void fromHere(Input& in)
    {
        const uint8_t op = in.byte() % 6;
        switch (op) {
        case 0: {
            const std::string movie = folder / in.letters();
            const std::string player = folder / in.letters();
            const unsigned int interval = in.number();
            recorder->startRecording(movie, player, interval, bool(in.byte() & 1));
            break;
        }
        case 1:
            recorder->pause(bool(in.byte() & 1));
            break;
        case 2:
            recorder->stopRecording();
            if (recorder->getState() != RecorderRMI::STOPPED)
                std::abort();
            break;
        case 3:
        case 4: {
            const bool data = op == 3;
            const std::string name = in.text();
            const SmartPtr<WeakReferenceData> named = reference(in);
            const SmartPtr<sl::IExternizable> given = object(in);
            if (data)
                recorder->setStreamDataSource(name, named, given, in.number());
            else
                recorder->setMetaDataSource(name, named, given, in.number());
            break;
        }
        default:
            timer.ticks(1 + in.byte() % 32);
            break;
        }
    }

    void run(Input& in)
    {
        if (in.byte() & 1)
            fromPeer(in);
        else
            fromHere(in);
        const bool recordsData = recordable->isRecording(recorder->getDataStreamsChannel());
        if (recordsData && recorder->getState() != RecorderRMI::RECORDING)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sl::InitializeSerialization();
    {
        RecorderRig rig;
        Input in(data, size);
        for (int steps = 0; !in.done() && steps < 64; ++steps)
            rig.run(in);
        rig.recorder->stopRecording();
        if (rig.recorder->getState() != RecorderRMI::STOPPED)
            std::abort();
    }
    sl::ReleaseSerialization();
    return 0;
}
