#include "recording/flash/FlashRecorderServer.h"

#include "delegate/QueuedCalls.h"
#include "depreciated/messaging/SharedPropertyServer.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "presentation/MethodInfo.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "recording/flash/RecorderConnector.h"
#include "recording/flash/RecordingFiles.h"
#include "recording/flash/SWF_Movie.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "threading/Threads.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <functional>
#include <cstring>

namespace service::recording {

// One attached source: it starts and stops the source on the recorder's connector of its
// stream type as the recorder's state asks, and tells the recorder when the source's
// subscription changes.
class FlashRecorderServer::RecStreamDescr : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    RecStreamDescr(FlashRecorderServer* recorder, const SmartPtr<RecorderConnector>& connector, StreamType type)
        : mRecorder(recorder), mConnector(connector), mType(type)
    {
    }
    ~RecStreamDescr() override
    {
        hx::delegate::CallBack::disconnect_all();
        if (mStarted && mSource)
            mSource->stop(channel());
    }

    hx::ErrorID attach(const SmartPtr<sl::IExternizable>& object)
    {
        if (!object)
            return hx::hx_NullPointer;
        mObject = object;
        RecordingStreamSourceLCI** out = &mSource;
        sl::ArgContainer args;
        args.mArgs[args.mCount++] = &out;
        const hx::ErrorID error = object->rawInvoke("getRecordingStreamSourceLCI", args);
        if (error == hx::NoError)
            object->mSubscribtionChangedEvent.connect(this, &RecStreamDescr::onConnectionChange);
        return error;
    }

    void update(bool record)
    {
        if (record == mStarted)
            return;
        mStarted = record;
        if (!mSource)
            return;
        if (record)
            mSource->start(channel());
        else
            mSource->stop(channel());
    }

    StreamType type() const { return mType; }
    RecordingStreamSourceLCI* source() const { return mSource; }
    // The error of the source's last subscription change; 0 while it can deliver.
    hx::ErrorID lostStreamError() const
    {
        if (!mObject || (mSource && mSource->isStreamAvailable()))
            return hx::NoError;
        return mObject->getLastError();
    }

private:
    int channel() const { return mConnector ? mConnector->getChannelId() : -2; }
    // On the source's thread. The change may come just as the recorder's last reference to this
    // descriptor, or the recorder's own last reference, is released on the recorder's thread,
    // whose deletion waits for this call to return: a reference taken from the plain pointer
    // would keep the dying object for a queued call that runs after the deletion, so the change
    // is dropped once either is no longer held. While pinned, neither can come to its last
    // release.
    void onConnectionChange(sl::IExternizable*)
    {
        hx::smart_ptr::HoldAlive self, recorder;
        self.setIfHeld(this);
        recorder.setIfHeld(mRecorder);
        if (self.get() && recorder.get())
            mRecorder->onChangedStreamState(this);
    }

    FlashRecorderServer* const mRecorder;
    const SmartPtr<RecorderConnector> mConnector;
    StreamType mType;
    SmartPtr<sl::IExternizable> mObject;
    RecordingStreamSourceLCI* mSource = nullptr;
    bool mStarted = false;
};

const char FlashRecorderServer::cControlSlot[] = "cControlSlot";

FlashRecorderServer::FlashRecorderServer() : FlashRecorderServer(SmartPtr<hx::threading::ThreadInfo>()) {}

FlashRecorderServer::FlashRecorderServer(const SmartPtr<hx::threading::ThreadInfo>& owner)
    : RecorderRMI(owner),
      mKeyFrameTimer(hx::time::LayerTimer::INVALID_HANDLE),
      mPendingOperations(new hx::threading::CountableEvent(0))
{
    const SmartPtr<messaging::SharedPropertyServer> properties(
        new messaging::SharedPropertyServer("RecordingControlSlots"));
    properties->configure(properties->getInstanceName(), sl::IS_SERVER, false, 0, 0);
    setRootObject(properties);
}

FlashRecorderServer::~FlashRecorderServer()
{
    killKeyFrameTimer();
    mDataStreams.clear();
    mMetaStreams.clear();
    if (mMovie && mMovie->isRunning())
        mMovie->stop();
}

void FlashRecorderServer::describe(sl::ClassDescription<FlashRecorderServer>& c)
{
    c.base<RecorderRMI>();
    c.behaviour(sl::IS_SERVER);
    c.xmlName("Recorder");
    static const std::string controlSlot = cControlSlot;
    static const unsigned int metaOffset = SWF_Movie::cSwfMetaDataOffset, metaLength = SWF_Movie::cSwfMetaDataLen;
    c.staticProperty("cControlSlot", &controlSlot);
    c.staticProperty("cSwfMetaDataOffset", &metaOffset);
    c.staticProperty("cSwfMetaDataLen", &metaLength);
    static const std::string names[] = {SWF_Movie::cRecorderVersion, SWF_Movie::cDate,
                                        SWF_Movie::cMetaData,        SWF_Movie::cStreamData,
                                        SWF_Movie::cPlayerLocation,  SWF_Movie::cStreamDataAsset,
                                        SWF_Movie::cEmbeddedPlayerAsset, SWF_Movie::cMetaDataAsset};
    c.staticProperty("cRecorderVersion", &names[0]);
    c.staticProperty("cDate", &names[1]);
    c.staticProperty("cMetaData", &names[2]);
    c.staticProperty("cStreamData", &names[3]);
    c.staticProperty("cPlayerLocation", &names[4]);
    c.staticProperty("cStreamDataAsset", &names[5]);
    c.staticProperty("cEmbeddedPlayerAsset", &names[6]);
    c.staticProperty("cMetaDataAsset", &names[7]);
}

void FlashRecorderServer::onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server)
{
    server->assignObject(mRecordingStreamProperties.get());
    const SmartPtr<hx::threading::ThreadInfo> thread = getWorkingThreadInfo();
    mMetaConnector = new RecorderConnector(META_STREAM, thread);
    mDataConnector = new RecorderConnector(DATA_STREAM, thread);
    sl::SourceSinkConnector::connect(*server, *mMetaConnector);
    sl::SourceSinkConnector::connect(*server, *mDataConnector);
    RecorderRMI::onRPC_ServerAdded(server);
}

void FlashRecorderServer::onRPC_ServerRemoving()
{
    if (const SmartPtr<sl::RPC_Server> server = getRpcServer())
        server->removeObject(mRecordingStreamProperties.get());
    for (SmartPtr<RecorderConnector>* connector : {&mDataConnector, &mMetaConnector}) {
        if (*connector)
            (*connector)->disconnectAll();
        connector->reset();
    }
    RecorderRMI::onRPC_ServerRemoving();
}

int FlashRecorderServer::getDataStreamsChannel() const
{
    return mDataConnector ? mDataConnector->getChannelId() : -2;
}

int FlashRecorderServer::getMetaStreamsChannel() const
{
    return mMetaConnector ? mMetaConnector->getChannelId() : -2;
}

// Local entry points ---------------------------------------------------------------------------

void FlashRecorderServer::startRecording(const std::string& movieName, const std::string& playerPath,
                                         unsigned int keyFrameInterval, bool startPaused)
{
    runOnOwner([=](FlashRecorderServer& recorder) {
        recorder.startRecordingRequest(movieName, playerPath, keyFrameInterval, startPaused);
    });
}

void FlashRecorderServer::pause(bool pause)
{
    runOnOwner([pause](FlashRecorderServer& recorder) { recorder.pauseRequest(pause); });
}

void FlashRecorderServer::stopRecording()
{
    runOnOwner([](FlashRecorderServer& recorder) { recorder.stopRecordingRequest(); });
}

void FlashRecorderServer::setStreamDataSource(const std::string& name,
                                              const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                              const SmartPtr<sl::IExternizable>& source, unsigned int value)
{
    runOnOwner([=](FlashRecorderServer& recorder) {
        recorder.setStreamDataSourceRequest(name, reference, source, value);
    });
}

void FlashRecorderServer::setMetaDataSource(const std::string& name,
                                            const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                            const SmartPtr<sl::IExternizable>& source, unsigned int value)
{
    runOnOwner([=](FlashRecorderServer& recorder) {
        recorder.setMetaDataSourceRequest(name, reference, source, value);
    });
}

// At once on the owner thread (or without one), else queued there; nothing once the recorder
// shuts down.
void FlashRecorderServer::runOnOwner(const std::function<void(FlashRecorderServer&)>& request)
{
    if (isShutDown())
        return;
    hx::threading::ThreadObj* owner = ownerThreadObj();
    if (!owner) {
        request(*this);
        return;
    }
    const SmartPtr<FlashRecorderServer> keep(this);
    owner->post(hx::delegate::makeFunctorBox(
        [keep, request] {
            if (!keep->isShutDown())
                request(*keep);
        },
        {}, mPendingOperations));
}

bool FlashRecorderServer::hasPendingTasks() const
{
    return mPendingOperations->getCount() != 0;
}

void FlashRecorderServer::awaitPendingOperations()
{
    while (hasPendingTasks() && !isShutDown())
        hx::threading::SleepEx(1);
}

// Requests -----------------------------------------------------------------------------------

void FlashRecorderServer::startRecordingRequest(const std::string& movieName, const std::string& playerPath,
                                                unsigned int keyFrameInterval, bool startPaused)
{
    if (refusedFromPeer("startRecordingRequest"))
        return;
    if (mRecState != STOPPED || mFinishing) {
        reportState(mRecState, hx::sl_WrongState);
        return;
    }
    if (prepareRecording(movieName, playerPath, keyFrameInterval) == hx::NoError && !startPaused)
        internPause(false);
}

void FlashRecorderServer::pauseRequest(bool pause)
{
    if (refusedFromPeer("pauseRequest"))
        return;
    internPause(pause);
}

void FlashRecorderServer::stopRecordingRequest()
{
    if (refusedFromPeer("stopRecordingRequest"))
        return;
    if (mRecState == STOPPED || mFinishing) {
        reportState(mRecState, hx::sl_WrongState);
        return;
    }
    internStopRecording();
}

void FlashRecorderServer::onStateEvent(RecState state, const std::string& moviePath, uint64_t durationMs,
                                       hx::ErrorID error)
{
    if (refusedFromPeer("onStateEvent"))
        return;
    RecorderRMI::onStateEvent(state, moviePath, durationMs, error);
}

hx::ErrorID FlashRecorderServer::prepareRecording(const std::string& movieName, const std::string& playerPath,
                                                  unsigned int keyFrameInterval)
{
    const std::string baseName = createUniqueMovieName(movieName);
    const std::string moviePath = asSwfPath(baseName);
    hx::ErrorID error = hx::io::Path(moviePath, true).GetParent().CreatePathWithNetConnect();
    SmartPtr<SWF_Movie> movie(new SWF_Movie);
    movie->setCaching(mCacheStreams);
    if (error == hx::NoError) {
        const SmartPtr<sl::RPC_Server> server = getRpcServer();
        const std::string root = (server ? server->getNetworkAddress() : std::string()) +
                                 mRecordingStreamProperties->getInstanceName();
        error = movie->start(moviePath, playerPath, root);
    }
    if (error != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not create path '" << hx::printableLine(baseName) << "' due to: " << error;
        mMovie.reset();
        reportState(mRecState, error);
        return error;
    }
    createHtmlWrapper(baseName);
    setMovie(movie.get());
    mKeyFrameInterval = std::max(keyFrameInterval, cLeastKeyFrameInterval);
    registerControlSlots();
    mMoviePath = moviePath;
    reportState(PREPARED, hx::NoError);
    return hx::NoError;
}

void FlashRecorderServer::setMovie(SWF_Movie* movie)
{
    mMovie = SmartPtr<SWF_Movie>(movie);
    if (mMovie)
        mMovie->setCaching(mCacheStreams);
    for (RecorderConnector* connector : {mMetaConnector.get(), mDataConnector.get()})
        if (connector)
            connector->link(mMovie);
}

void FlashRecorderServer::cacheStreams(bool on)
{
    mCacheStreams = on;
    if (mMovie)
        mMovie->setCaching(on);
}

const hx::mem::MemoryAtomList& FlashRecorderServer::getCachedMetaData() const
{
    static const hx::mem::MemoryAtomList none;
    return mMovie ? mMovie->cachedMeta() : none;
}

const hx::mem::MemoryAtomList& FlashRecorderServer::getCachedStreamData() const
{
    static const hx::mem::MemoryAtomList none;
    return mMovie ? mMovie->cachedStream() : none;
}

void FlashRecorderServer::internPause(bool pause)
{
    const RecState state = mRecState;
    if (state == STOPPED || mFinishing || (pause && state != RECORDING)) {
        reportState(state, hx::sl_WrongState);
        return;
    }
    if (pause) {
        reportState(PAUSING, hx::NoError);
        killKeyFrameTimer();
        appendPauseNotify(true);
        return;
    }
    if (state == PAUSING)
        appendPauseNotify(false);
    reportState(RECORDING, hx::NoError);
    startKeyFrameTimer();
}

void FlashRecorderServer::internStopRecording()
{
    for (RecorderConnector* connector : {mMetaConnector.get(), mDataConnector.get()})
        if (connector)
            connector->unlink();
    killKeyFrameTimer();
    mFinishing = true;
    const hx::ErrorID error = mMovie ? mMovie->stop() : hx::NoError;
    mFinishing = false;
    reportState(STOPPED, error);
}

void FlashRecorderServer::setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error)
{
    const bool metaBefore = shouldRecord(META_STREAM), dataBefore = shouldRecord(DATA_STREAM);
    const RecState previous = mRecState;
    RecorderRMI::setRecordingState(state, moviePath, error);
    if (dataBefore != shouldRecord(DATA_STREAM))
        updateSources(mDataStreams);
    if (metaBefore != shouldRecord(META_STREAM))
        updateSources(mMetaStreams);
    if ((previous == RECORDING) == (state == RECORDING))
        return;
    if (state == PREPARED || state == PAUSING)
        insertKeyFrame();
    else
        mNextKeyFrame = nextKeyFrameAfter(streamLength());
}

// Key frames and pauses ----------------------------------------------------------------------

// The stream data never passes the largest 32-bit length (the file's limit): a key frame that
// would lie beyond it lies there, rather than wrapping to a length the stream has passed.
uint32_t FlashRecorderServer::nextKeyFrameAfter(uint32_t length) const
{
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{length} + mKeyFrameInterval, UINT32_MAX));
}

void FlashRecorderServer::insertKeyFrame()
{
    if (!mMovie)
        return;
    mMovie->fullSync(false);
    KeyFrameData keyFrame;
    keyFrame.mTimeMs = movieTimeMs();
    keyFrame.mStreamPos = streamLength();
    mRecordingStreamProperties->setSlot(cKeyFrame, &keyFrame);
}

void FlashRecorderServer::appendPauseNotify(bool on)
{
    PauseData pause;
    pause.mTimeMs = movieTimeMs();
    pause.mOnOff = on;
    mRecordingStreamProperties->setSlot(cPause, &pause);
}

uint32_t FlashRecorderServer::streamLength() const
{
    return mMovie ? mMovie->getStreamDataLocation().second : 0;
}

uint32_t FlashRecorderServer::movieTimeMs() const
{
    return mMovie ? static_cast<uint32_t>(mMovie->getRecordingDurationMs()) : 0;
}

void FlashRecorderServer::tryTriggerKeyFrame()
{
    if (mRecState != RECORDING || mFinishing || streamLength() <= mNextKeyFrame)
        return;
    setRecordingState(PAUSING, mMoviePath, hx::NoError);
    setRecordingState(RECORDING, mMoviePath, hx::NoError);
}

void FlashRecorderServer::startKeyFrameTimer()
{
    if (mKeyFrameTimer != hx::time::LayerTimer::INVALID_HANDLE)
        return;
    mKeyFrameTimer = hx::time::LayerTimer::instance()->SetTimer(
        hx::time::LayerTimer::QUEUE_MIDDLE, 16, &FlashRecorderServer::onLayerTimerEvent, this,
        static_cast<int>(hx::time::LayerTimer::getTicksFromPeriodMs(cKeyFramePeriodMs)), nullptr,
        "RecorderKeyFrame");
}

void FlashRecorderServer::killKeyFrameTimer()
{
    if (mKeyFrameTimer != hx::time::LayerTimer::INVALID_HANDLE)
        hx::time::LayerTimer::instance()->removeTimer(mKeyFrameTimer);
}

// On the timer thread. The tick may have begun just as the last release began deleting the
// recorder, whose destructor waits for this tick to end: a recorder nobody holds any more is
// left alone, as the reference that runOnOwner takes from the plain pointer would keep the
// queued check for after the deletion. While pinned, the recorder cannot come to its last
// release. The state is left to the owner thread, where the check reads it.
void FlashRecorderServer::onLayerTimerEvent(void* context, const unsigned long&)
{
    auto* recorder = static_cast<FlashRecorderServer*>(context);
    hx::smart_ptr::HoldAlive alive;
    alive.setIfHeld(recorder);
    if (!alive.get())
        return;
    recorder->runOnOwner([](FlashRecorderServer& self) { self.tryTriggerKeyFrame(); });
}

uint64_t FlashRecorderServer::getRecordingSizeBytes() const
{
    return mMovie ? mMovie->currentLen() : 0;
}

// Sources ------------------------------------------------------------------------------------

void FlashRecorderServer::setStreamDataSourceRequest(const std::string& name,
                                                     const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                                     const SmartPtr<sl::IExternizable>& source, unsigned int)
{
    setDataSource(DATA_STREAM, name, reference, source);
}

void FlashRecorderServer::setMetaDataSourceRequest(const std::string& name,
                                                   const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                                   const SmartPtr<sl::IExternizable>& source, unsigned int)
{
    setDataSource(META_STREAM, name, reference, source);
}

void FlashRecorderServer::registerControlSlots()
{
    setMetaDataSourceRequest(cControlSlot,
                             sl::presentation::WeakReferenceData::createWeakReference(*mRecordingStreamProperties),
                             mRecordingStreamProperties, 0);
}

// Attaches, replaces or (null reference) removes the source of the name; the source event
// goes out when the registration changed or its error differs from the last one. The stored
// reference changes only through that event, so a removal goes through it as well; a refused
// source is stored as none, so that the same request later tries it again instead of passing
// for the source already taken.
void FlashRecorderServer::setDataSource(StreamType type, const std::string& name,
                                        const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                        const SmartPtr<sl::IExternizable>& source)
{
    const StreamRefs& refs = type == META_STREAM ? mMetaStreamRefs : mDataStreamRefs;
    const auto known = refs.find(name);
    const bool same = known != refs.end() && reference && known->second->mResourcePath == reference->mResourcePath &&
                      known->second->mType == reference->mType;
    bool changed = false;
    hx::ErrorID error = hx::NoError;
    if (!same) {
        changed = known != refs.end() || reference;
        unregisterFromStream(name, type);
        if (reference)
            error = registerWithStream(name, reference, source, type);
    }
    const hx::ErrorID last = type == META_STREAM ? mMetaSourceError : mDataSourceError;
    if (!changed && error == last)
        return;
    const auto stored = error == hx::NoError ? reference : SmartPtr<sl::presentation::WeakReferenceData>();
    if (type == META_STREAM)
        onMetaDataSourceEvent(name, stored, source, error);
    else
        onStreamDataSourceEvent(name, stored, source, error);
}

hx::ErrorID FlashRecorderServer::registerWithStream(const std::string& name,
                                                    const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                                    const SmartPtr<sl::IExternizable>& source, StreamType type)
{
    hx::ErrorID error = hx::NoError;
    const SmartPtr<sl::IExternizable> object = source ? source : objectOf(reference, error);
    if (error != hx::NoError)
        return error;
    SmartPtr<RecStreamDescr> descriptor(
        new RecStreamDescr(this, type == META_STREAM ? mMetaConnector : mDataConnector, type));
    error = descriptor->attach(object);
    if (error != hx::NoError)
        return error;
    StreamData stream;
    stream.mSlot = name;
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    stream.mZozPath = (server ? server->getNetworkAddress() : std::string()) + reference->mResourcePath;
    mRecordingStreamProperties->setSlot(name, &stream);
    streamsOf(type).emplace(name, descriptor);
    descriptor->update(shouldRecord(type));
    return hx::NoError;
}

SmartPtr<sl::IExternizable>
FlashRecorderServer::objectOf(const SmartPtr<sl::presentation::WeakReferenceData>& reference, hx::ErrorID& error) const
{
    if (!reference || reference->mResourcePath.empty()) {
        error = hx::hx_NullPointer;
        return {};
    }
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    const SmartPtr<sl::NameResolution> names = server ? server->getNameResolution() : SmartPtr<sl::NameResolution>();
    if (!names) {
        error = hx::sl_ServerNotFound;
        return {};
    }
    sl::BehaviourTraitsConstants home = sl::IS_UNKNOWN;
    const std::string path = names->ResolveWeakReference(&home, reference);
    if (home == sl::IS_CLIENT) {
        SmartPtr<sl::IExternizable> proxy =
            server->Create(&error, path, reference->mType, sl::IS_CLIENT, sl::LifeCycleCfg());
        // A proxy delivers once it is in step with its home.
        const int joining = sl::IExternizable::Subscribing | sl::IExternizable::Subscribed;
        if (proxy && error == hx::NoError && (proxy->getSubscribtionState() & joining) == 0)
            error = sl::presentation::WeakReferenceData::subscribe(*proxy, reference, sl::LifeCycleCfg());
        return proxy;
    }
    hx::smart_ptr::HoldAlive pin;
    SmartPtr<sl::IExternizable> object(home == sl::IS_SERVER ? server->getIExternizableInstance(pin, path) : nullptr);
    error = object ? hx::NoError : hx::sl_CannotResolveRoute;
    return object;
}

void FlashRecorderServer::unregisterFromStream(const std::string& name, StreamType type)
{
    NativeRecordingStreams& streams = streamsOf(type);
    const auto found = streams.find(name);
    if (found == streams.end())
        return;
    streams.erase(found);
    mRecordingStreamProperties->removeSlot(name);
}

// A source that can no longer deliver stays registered; its error is kept as the error of its
// stream type. The change may arrive on the source's thread.
void FlashRecorderServer::onChangedStreamState(RecStreamDescr* descriptor)
{
    const SmartPtr<RecStreamDescr> keep(descriptor);
    runOnOwner([keep](FlashRecorderServer& recorder) { recorder.takeStreamState(*keep); });
}

void FlashRecorderServer::takeStreamState(const RecStreamDescr& descriptor)
{
    const hx::ErrorID error = descriptor.lostStreamError();
    if (error == hx::NoError)
        return;
    const auto sameSource = [&](const auto& entry) { return entry.second->source() == descriptor.source(); };
    if (std::any_of(mDataStreams.begin(), mDataStreams.end(), sameSource))
        mDataSourceError = error;
    if (std::any_of(mMetaStreams.begin(), mMetaStreams.end(), sameSource))
        mMetaSourceError = error;
}

// The owner thread when it is another call-queue thread than the calling one.
hx::threading::ThreadObj* FlashRecorderServer::ownerThreadObj() const
{
    const SmartPtr<hx::threading::ThreadInfo> thread = getWorkingThreadInfo();
    hx::threading::ThreadObj* owner = thread ? thread->GetThreadObj() : nullptr;
    return owner == hx::threading::ThreadObj::currentThreadObj() ? nullptr : owner;
}

void FlashRecorderServer::updateSources(NativeRecordingStreams& streams)
{
    for (auto& [name, descriptor] : streams)
        descriptor->update(shouldRecord(descriptor->type()));
}

} // namespace service::recording
