#pragma once
// The recording server: records a session into a self-playing movie with its HTML page. It
// runs the recorder's state machine, attaches the recordable stream sources (remotable objects
// that offer RecordingStreamSourceLCI) to its two connectors, writes key-frame and pause
// records into its property object (which it records as the meta source "cControlSlot") and
// owns the movie writer.
//
// A source records by subscribing one of the recorder's channels at the RPC server: meta
// sources whenever the state is not STOPPED, data sources only in RECORDING. A key frame stops
// and restarts the data sources, so each one delivers its complete state anew; it is due when
// the stream data has grown by the key-frame interval and is checked every 250 ms. A source
// given by its reference alone is looked up at the recorder's RPC server: the object living
// there, or a proxy made there for an object that lives elsewhere; nothing new is made for a
// path of this server.
//
// Threads: the state, the movie and the sources are touched on the owner thread only; the
// local entry points, the key-frame timer and the sources' subscription changes queue their
// work there when they run elsewhere. Destroying a recorder that still records finishes the
// movie.

#include "mem/MemoryAtomList.h"
#include "recording/RecorderRMI.h"
#include "threading/Locks.h"

#include <functional>
#include <map>
#include <string>

namespace service {
class SWF_Movie;
}

namespace service::recording {

class RecorderConnector;

class FlashRecorderServer : public RecorderRMI {
    SL_REFLECTED_CLASS(FlashRecorderServer, "service::recording::FlashRecorderServer")
public:
    static const char cControlSlot[];
    static constexpr unsigned int cLeastKeyFrameInterval = 512000;
    static constexpr unsigned int cKeyFramePeriodMs = 250;

    class RecStreamDescr;
    using NativeRecordingStreams = std::map<std::string, SmartPtr<RecStreamDescr>>;

    FlashRecorderServer();
    explicit FlashRecorderServer(const SmartPtr<hx::threading::ThreadInfo>& owner);
    ~FlashRecorderServer() override;
    static void describe(sl::ClassDescription<FlashRecorderServer>& c);

    void onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server) override;
    void onRPC_ServerRemoving() override;

    // The local entry points of the requests.
    void startRecording(const std::string& movieName, const std::string& playerPath, unsigned int keyFrameInterval,
                        bool startPaused);
    void pause(bool pause);
    void stopRecording();
    void setStreamDataSource(const std::string& name, const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                             const SmartPtr<sl::IExternizable>& source, unsigned int value);
    void setMetaDataSource(const std::string& name, const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                           const SmartPtr<sl::IExternizable>& source, unsigned int value);

    void setStreamDataSourceRequest(const std::string& name,
                                    const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                    const SmartPtr<sl::IExternizable>& source, unsigned int value) override;
    void setMetaDataSourceRequest(const std::string& name,
                                  const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                  const SmartPtr<sl::IExternizable>& source, unsigned int value) override;
    void startRecordingRequest(const std::string& movieName, const std::string& playerPath,
                               unsigned int keyFrameInterval, bool startPaused) override;
    void pauseRequest(bool pause) override;
    void stopRecordingRequest() override;
    // The recorder is the home of its state: a peer's report of a state is refused, only the
    // recorder's own reports run here.
    void onStateEvent(RecState state, const std::string& moviePath, uint64_t durationMs, hx::ErrorID error) override;
    void setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error) override;

    uint64_t getRecordingSizeBytes() const override;
    // Whether calls queued to the owner thread have not run yet.
    bool hasPendingTasks() const;
    // Sleeps 1 ms at a time, running the calling thread's queued calls meanwhile, until every
    // call queued to the recorder has run (or the recorder shuts down, which drops them).
    void awaitPendingOperations();
    unsigned int keyFrameInterval() const { return mKeyFrameInterval; }
    const SmartPtr<SWF_Movie>& movie() const { return mMovie; }
    // Installs another movie: both connectors append to it from now on, and it caches as the
    // recorder says.
    void setMovie(SWF_Movie* movie);
    // Whether every movie keeps a copy of the chunks it writes; the current one follows at once.
    void cacheStreams(bool on);
    // The copies the current movie keeps while caching (empty without a movie).
    const hx::mem::MemoryAtomList& getCachedMetaData() const;
    const hx::mem::MemoryAtomList& getCachedStreamData() const;
    int getDataStreamsChannel() const;
    int getMetaStreamsChannel() const;
    // Checks whether a key frame is due; the key-frame timer runs it every 250 ms.
    void tryTriggerKeyFrame();
    // A source's subscription changed (on any thread).
    void onChangedStreamState(RecStreamDescr* descriptor);

private:
    hx::ErrorID prepareRecording(const std::string& movieName, const std::string& playerPath,
                                 unsigned int keyFrameInterval);
    void internPause(bool pause);
    void internStopRecording();
    void setDataSource(StreamType type, const std::string& name,
                       const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                       const SmartPtr<sl::IExternizable>& source);
    // The object a reference names: the one living at this server, or a proxy made here for
    // one living elsewhere.
    SmartPtr<sl::IExternizable> objectOf(const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                         hx::ErrorID& error) const;
    hx::ErrorID registerWithStream(const std::string& name,
                                   const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                   const SmartPtr<sl::IExternizable>& source, StreamType type);
    void unregisterFromStream(const std::string& name, StreamType type);
    void updateSources(NativeRecordingStreams& streams);
    void takeStreamState(const RecStreamDescr& descriptor);
    hx::threading::ThreadObj* ownerThreadObj() const;
    void runOnOwner(const std::function<void(FlashRecorderServer&)>& request);
    void registerControlSlots();
    void insertKeyFrame();
    void appendPauseNotify(bool on);
    uint32_t streamLength() const;
    uint32_t nextKeyFrameAfter(uint32_t length) const;
    uint32_t movieTimeMs() const;
    void startKeyFrameTimer();
    void killKeyFrameTimer();
    static void onLayerTimerEvent(void* context, const unsigned long& nowQs);
    NativeRecordingStreams& streamsOf(StreamType type) { return type == META_STREAM ? mMetaStreams : mDataStreams; }

    NativeRecordingStreams mDataStreams;
    NativeRecordingStreams mMetaStreams;
    SmartPtr<SWF_Movie> mMovie;
    SmartPtr<RecorderConnector> mMetaConnector;
    SmartPtr<RecorderConnector> mDataConnector;
    unsigned int mKeyFrameInterval = cLeastKeyFrameInterval;
    uint32_t mNextKeyFrame = 0;
    unsigned int mKeyFrameTimer;
    bool mCacheStreams = false;
    // Counts the calls queued to the owner thread until each has run.
    const SmartPtr<hx::threading::CountableEvent> mPendingOperations;
    // While the movie is finished: its writer runs queued calls meanwhile, and requests among
    // them find the recording ending.
    bool mFinishing = false;
};

} // namespace service::recording
