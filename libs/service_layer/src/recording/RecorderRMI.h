#pragma once
// The remotable interface of the session recorder: its requests (start, pause or resume, stop,
// get state), its one state event, the named stream sources that feed a recording and the
// records a recording publishes in its shared property map. The class itself only mirrors
// what the last state event reported, measures the time spent recording and keeps the
// references of the registered sources; FlashRecorderServer does the recording.
//
// The start, pause and stop requests name local files and are taken only from the local
// process (private role): a peer cannot make the recorder write anywhere.
//
// Threads: used on its owner thread.

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "presentation/IExternizable.h"
#include "presentation/IProperty.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <map>
#include <string>

namespace service::messaging {
class SharedPropertyRMI;
}

namespace service::recording {

class RecorderRMI : public sl::IExternizable, public hx::delegate::Observable {
    SL_REFLECTED_CLASS(RecorderRMI, "service::recording::RecorderRMI")
public:
    enum RecState : int32_t { STOPPED = 0, PREPARED = 1, RECORDING = 2, PAUSING = 3 };
    enum StreamType : int32_t { META_STREAM = 0, DATA_STREAM = 1 };

    static const char cKeyFrame[];
    static const char cPause[];
    static const char cDefaultDesktopStream[];
    static const char cDefaultMouseStream[];
    static const char cKeyFrameDataTypeName[];
    static const char cPauseDataTypeName[];
    static const char cStreamDataTypeName[];

    // The source of a stream: its name and the full ZOZ address of the source object.
    class StreamData : public sl::IProperty {
        SL_REFLECTED_CLASS(StreamData, "service::recording::RecorderRMI::StreamData")
    public:
        static void describe(sl::ClassDescription<StreamData>& c);
        std::string mSlot;
        std::string mZozPath;
    };
    // A key frame: the movie time and the stream-data length at which the data sources
    // delivered their complete state anew.
    class KeyFrameData : public sl::IProperty {
        SL_REFLECTED_CLASS(KeyFrameData, "service::recording::RecorderRMI::KeyFrameData")
    public:
        static void describe(sl::ClassDescription<KeyFrameData>& c);
        uint32_t mTimeMs = 0;
        uint32_t mStreamPos = 0;
    };
    // A pause switch: true when the pause begins.
    class PauseData : public sl::IProperty {
        SL_REFLECTED_CLASS(PauseData, "service::recording::RecorderRMI::PauseData")
    public:
        static void describe(sl::ClassDescription<PauseData>& c);
        uint32_t mTimeMs = 0;
        bool mOnOff = false;
    };

    using StreamRefs = std::map<std::string, SmartPtr<sl::presentation::WeakReferenceData>>;

    RecorderRMI() = default;
    explicit RecorderRMI(const SmartPtr<hx::threading::ThreadInfo>& owner) : IExternizable(owner) {}
    static void describe(sl::ClassDescription<RecorderRMI>& c);

    // Sources register locally only.
    virtual void setStreamDataSourceRequest(const std::string& name,
                                            const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                            const SmartPtr<sl::IExternizable>& source, unsigned int value);
    virtual void onStreamDataSourceEvent(const std::string& name,
                                         const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                         const SmartPtr<sl::IExternizable>& source, hx::ErrorID error);
    virtual void setMetaDataSourceRequest(const std::string& name,
                                          const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                          const SmartPtr<sl::IExternizable>& source, unsigned int value);
    virtual void onMetaDataSourceEvent(const std::string& name,
                                       const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                       const SmartPtr<sl::IExternizable>& source, hx::ErrorID error);

    // Remote methods: every answer comes as onStateEvent.
    virtual void startRecordingRequest(const std::string& movieName, const std::string& playerPath,
                                       unsigned int keyFrameInterval, bool startPaused);
    virtual void pauseRequest(bool pause);
    virtual void stopRecordingRequest();
    virtual void onStateEvent(RecState state, const std::string& moviePath, uint64_t durationMs, hx::ErrorID error);
    // Answered to the caller with the current state, movie path, duration and the error of the
    // last report (a local caller gets it as every state report).
    virtual void getStateRequest();

    // Mirrors a reported state; the duration counts only time in RECORDING.
    virtual void setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error);

    // The reference stored under the name before; a null reference removes the name.
    static SmartPtr<sl::presentation::WeakReferenceData>
    setReference(StreamRefs& map, const std::string& name, const SmartPtr<sl::presentation::WeakReferenceData>& reference);
    void setRootObject(const SmartPtr<messaging::SharedPropertyRMI>& properties);
    // Meta sources record while the state is not STOPPED, data sources only in RECORDING.
    bool shouldRecord(StreamType type) const;

    RecState getState() const { return mRecState; }
    const std::string& getMoviePath() const { return mMoviePath; }
    hx::ErrorID getStateError() const { return mStateError; }
    hx::ErrorID getDataSourceError() const { return mDataSourceError; }
    hx::ErrorID getMetaSourceError() const { return mMetaSourceError; }
    const StreamRefs& dataStreamRefs() const { return mDataStreamRefs; }
    const StreamRefs& metaStreamRefs() const { return mMetaStreamRefs; }
    const SmartPtr<messaging::SharedPropertyRMI>& recordingStreamProperties() const
    {
        return mRecordingStreamProperties;
    }
    // The accumulated time in RECORDING at the last state change (low 32 bits).
    virtual uint32_t getRecordingDurationMs() const { return static_cast<uint32_t>(mRecordingDurationMs); }
    virtual uint64_t getRecordingSizeBytes() const { return 0; }

protected:
    // True (with a log line) when the method running is `method` called from a channel.
    bool refusedFromPeer(const char* method) const;
    // Sends the state event to the subscribers and runs it here.
    void reportState(RecState state, hx::ErrorID error);

    StreamRefs mDataStreamRefs;
    StreamRefs mMetaStreamRefs;
    RecState mRecState = STOPPED;
    std::string mMoviePath;
    SmartPtr<messaging::SharedPropertyRMI> mRecordingStreamProperties;
    uint64_t mRecordingDurationMs = 0;
    uint64_t mRecordingSinceMs = 0;
    hx::ErrorID mMetaSourceError = hx::NoError;
    hx::ErrorID mDataSourceError = hx::NoError;
    hx::ErrorID mStateError = hx::NoError;
};

} // namespace service::recording
