#include "clipboard/ClipboardServer.h"

#include "ClassVersion.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardRawData.h"
#include "clipboard/ClipboardStream.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "time/Clock.h"

#include <cstdio>

namespace service {

using block_device::BlockDeviceStreamServer;
using hx::time::LayerTimer;
using sl::presentation::WeakReferenceData;

namespace {

// The stream servers are made with these share properties and live while subscribed.
constexpr auto cStreamShare = static_cast<block_device::SHARE_PROPERTIES>(1);
constexpr bool cStreamAutoLifeCycle = true;
// The suffix of a master stream server's name: its slave keeps the name the peer asked for.
const char* const cMasterSuffix = "_m";

} // namespace

void ClipboardServer::describe(sl::ClassDescription<ClipboardServer>& c)
{
    c.base<ClipboardRMI>();
    c.behaviour(sl::IS_SERVER);
    c.xmlName("ZozClipboardServer");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ClipboardServer", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

void ClipboardServer::configureTypeRepository(sl::TypeRepository& types)
{
    types.SetType(BlockDeviceStreamServer::getStaticTypeInfo());
    types.SetType(block_device::BlockDeviceStreamClient::getStaticTypeInfo());
    types.SetType(WeakReferenceData::getStaticTypeInfo());
    types.SetType(getStaticTypeInfo());
}

ClipboardServer::ClipboardServer() : mJobEvents(new HandleJobEvents(this))
{
    setWorkBehaviour(sl::IS_SERVER);
}

ClipboardServer::ClipboardServer(const std::string& path) : ClipboardRMI(path), mJobEvents(new HandleJobEvents(this))
{
    setWorkBehaviour(sl::IS_SERVER);
    acquireSystemClipboardIfNecessary();
}

ClipboardServer::~ClipboardServer()
{
    if (mClipboard)
        mClipboard->unregisterEvents(this);
    mJobEvents->detach();
    releaseRenderJob();
    disconnect_all();
}

void ClipboardServer::configure(const std::string& path, sl::BehaviourTraitsConstants workBehaviour,
                                bool autoLifeCycle, unsigned delayMs, unsigned retryMs)
{
    ClipboardRMI::configure(path, workBehaviour, autoLifeCycle, delayMs, retryMs);
    acquireSystemClipboardIfNecessary();
}

void ClipboardServer::acquireSystemClipboardIfNecessary()
{
    if (!hostsSystemClipboard() || mClipboard)
        return;
    mClipboard = ClipboardLCI::create();
    mClipboard->registerEvents(this);
}

// Requests -------------------------------------------------------------------------------

void ClipboardServer::getDataAsyncRequest(uint32_t id, const std::string& format)
{
    const uint32_t own = forwardRequest(&ClipboardRMI::getDataAsyncRequest, id, format);
    hx::mem::MemoryAtomList bytes;
    const hx::ErrorID result = getData(bytes, format);
    if (result == hx::NoError)
        onDataResponse(own, {format, bytes});
    else
        onResultResponse(own, result);
}

void ClipboardServer::renderDataAsyncRequest(uint32_t id, const Formats& formats)
{
    const uint32_t own = forwardRequest(&ClipboardRMI::renderDataAsyncRequest, id, formats);
    const hx::ErrorID result = renderData(formats);
    if (result != hx::NoError)
        return onResultResponse(own, result);
    Sizes sizes;
    getSizeList(sizes, content());
    onRenderResponse(own, sizes);
}

void ClipboardServer::setDataByValueRequest(uint32_t id, const Content& content)
{
    const uint32_t own = forwardRequest(&ClipboardRMI::setDataByValueRequest, id, content);
    if (mClipboard) {
        mClipboard->acquireClipboard();
        mClipboard->setClipboardData(content);
        mClipboard->releaseClipboard();
    } else {
        storeContent(content);
    }
    onResultResponse(own, hx::NoError);
}

void ClipboardServer::clearAsyncRequest(uint32_t id)
{
    setDataByValueRequest(id, Content());
}

void ClipboardServer::setDataByReferenceRequest(uint32_t id, const Formats& formats, uint32_t contentId,
                                                const OwnerRef& source)
{
    const uint32_t own = forwardRequest(&ClipboardRMI::setDataByReferenceRequest, id, formats, contentId, source);
    if (mClipboard && !WeakReferenceData::isMyself(*this, source)) {
        Formats offered = formats;
        offered.push_back(ClipboardFormats::MELKO_PRESERVED);
        mClipboard->acquireClipboard();
        mClipboard->setClipboardRef(offered);
        mClipboard->releaseClipboard();
    }
    releaseContent();
    announceContent(formats, contentId, source);
    onResultResponse(own, hx::NoError);
}

void ClipboardServer::createStreamRequest(uint32_t id, const std::string& streamName, const std::string& format,
                                          uint32_t contentId)
{
    const uint32_t own = forwardRequest(&ClipboardRMI::createStreamRequest, id, streamName, format, contentId);
    onResultResponse(own, provideStream(streamName, format, contentId));
}

// Content ----------------------------------------------------------------------------------

void ClipboardServer::storeContent(const Content& content)
{
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        mContent = content;
    }
    Formats names;
    getDescrList(names, content);
    announceContent(names, sl::AddressLabel::CreateTransactionId(), WeakReferenceData::createWeakReference(*this));
}

void ClipboardServer::releaseContent()
{
    SmartPtr<CopyClipboard> job;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        mContent.clear();
        // A rendering of the released content ends: nothing of it goes to the local clipboard.
        mRenderQueue.clear();
        mRendering.clear();
        mRenderedAny = false;
        job = mRenderJob;
    }
    if (job)
        job->cancel();
}

ClipboardServer::Content ClipboardServer::content() const
{
    std::lock_guard<std::mutex> hold(mContentLock);
    return mContent;
}

bool ClipboardServer::isCached(const std::string& format) const
{
    std::lock_guard<std::mutex> hold(mContentLock);
    return containsFormat(mContent, format);
}

void ClipboardServer::cache(const std::string& format, const hx::mem::MemoryAtomList& bytes)
{
    std::lock_guard<std::mutex> hold(mContentLock);
    if (!containsFormat(mContent, format))
        mContent.emplace_back(format, bytes);
}

hx::ErrorID ClipboardServer::getData(hx::mem::MemoryAtomList& out, const std::string& format)
{
    out = hx::mem::MemoryAtomList();
    const hx::ErrorID rendered = renderData({format});
    std::lock_guard<std::mutex> hold(mContentLock);
    const auto found = findFormat(mContent, format);
    if (found == mContent.end())
        return hx::hx_WrongFormat;
    if (rendered == hx::NoError)
        out = found->second;
    return rendered;
}

hx::ErrorID ClipboardServer::renderData(const Formats& formats)
{
    Formats announced;
    OwnerRef source;
    getClipboardFormats(announced, source);
    if (!WeakReferenceData::isMyself(*this, source))
        return renderFromHolder(formats, source);
    if (mClipboard)
        return renderFromLocalClipboard(formats, announced);
    for (const std::string& format : formats)
        if (!containsFormat(announced, format))
            return hx::hx_WrongFormat;
    return hx::NoError;
}

hx::ErrorID ClipboardServer::renderFromLocalClipboard(const Formats& wanted, const Formats& announced)
{
    for (const std::string& format : wanted) {
        if (!containsFormat(announced, format))
            return hx::hx_WrongFormat;
        if (isCached(format))
            continue;
        // What the local clipboard cannot deliver is left out; the look-up tells.
        ClipboardRawData raw;
        if (mClipboard->getClipboardData(raw, format) == hx::NoError && raw.size() > 0)
            cache(format, hx::mem::MemoryAtomList(raw.ptr(), raw.size()));
    }
    return hx::NoError;
}

hx::ErrorID ClipboardServer::renderFromHolder(const Formats& wanted, const OwnerRef& source)
{
    hx::smart_ptr::HoldAlive pin;
    ClipboardServer* holder = nullptr;
    for (const std::string& format : wanted) {
        if (isCached(format))
            continue;
        // The formats of a holder elsewhere are the render job's to fetch.
        if (!holder && !(holder = resolveHolder(pin, source)))
            return hx::sl_CannotResolveRoute;
        hx::mem::MemoryAtomList bytes;
        const hx::ErrorID result = holder->getData(bytes, format);
        if (result != hx::NoError)
            return result;
        cache(format, bytes);
    }
    return hx::NoError;
}

ClipboardServer* ClipboardServer::resolveHolder(hx::smart_ptr::HoldAlive& pin, const OwnerRef& source) const
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    const SmartPtr<sl::NameResolution> names = server ? server->getNameResolution() : SmartPtr<sl::NameResolution>();
    if (!names)
        return nullptr;
    sl::BehaviourTraitsConstants home = sl::IS_UNKNOWN;
    const std::string path = names->ResolveWeakReference(&home, source);
    if (home != sl::IS_SERVER)
        return nullptr;
    auto* holder = dynamic_cast<ClipboardServer*>(server->getIExternizableInstance(pin, path));
    if (!holder || holder == this || (holder->getWorkBehaviour() & sl::IS_SERVER) == 0)
        return nullptr;
    // A holder that names another holder in turn is refused: references cannot chain into a
    // loop.
    Formats formats;
    OwnerRef itsSource;
    holder->getClipboardFormats(formats, itsSource);
    return WeakReferenceData::isMyself(*holder, itsSource) ? holder : nullptr;
}

// Streams --------------------------------------------------------------------------------

hx::ErrorID ClipboardServer::provideStream(const std::string& streamName, const std::string& format,
                                           uint32_t contentId)
{
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    if (!server)
        return hx::sl_NotConnectedToServer;
    // The name is one component beside this object; a path could reach any other object.
    if (streamName.empty() || streamName.find('/') != std::string::npos)
        return hx::hx_WrongParameter;
    const std::string hash = createHash(format, contentId);
    hx::smart_ptr::HoldAlive pin;
    SmartPtr<sl::IExternizable> stream(server->getIExternizableInstance(pin, getZozDirectory() + streamName));
    if (stream) {
        auto* existing = dynamic_cast<BlockDeviceStreamServer*>(stream.get());
        if (!existing || !existing->isSlave() || existing->getHash() != hash)
            return hx::sl_WrongType;
    } else {
        const hx::ErrorID rendered = renderData({format});
        if (rendered != hx::NoError)
            return rendered;
        if (!isCached(format))
            return hx::hx_WrongFormat;
        stream = makeStreamPair(streamName, format, hash);
    }
    // The peer that asked for the stream is its subscriber from now on (its proxy counts as
    // bound already), and the stream lives while that peer stays.
    const int caller = sl::SerializationContext::GetCallerChannel();
    if (caller >= 0) {
        stream->mSubscribtionStateMatrix.Set(caller, Subscriber);
        stream->mSubscribtionStateMatrix.Set(caller, RootSubscriber);
    }
    stream->evualateAutoLifeCycleMode(true);
    return hx::NoError;
}

SmartPtr<sl::IExternizable> ClipboardServer::makeStreamPair(const std::string& streamName, const std::string& format,
                                                            const std::string& hash)
{
    const SmartPtr<block_device::BlockDeviceLCI> device(new ClipboardStream(content(), format));
    SmartPtr<BlockDeviceStreamServer> made(
        new BlockDeviceStreamServer(*this, hash, device, cStreamShare, cStreamAutoLifeCycle, streamName, false));
    if (made->isSlave())
        return made;
    // The first stream of the key is the master: it steps aside and the peer's proxy meets a
    // slave of it under the asked name.
    made->setZozPath(getZozDirectory(), streamName + cMasterSuffix);
    return new BlockDeviceStreamServer(*this, hash, SmartPtr<block_device::BlockDeviceLCI>(), cStreamShare,
                                       cStreamAutoLifeCycle, streamName, false);
}

// Local clipboard ----------------------------------------------------------------------------

void ClipboardServer::onClipboardChanged(const SmartPtr<ClipboardLCI>&, const ClipboardFormatList& formats,
                                         unsigned int)
{
    releaseContent();
    if (containsFormat(formats, ClipboardFormats::MELKO_PRESERVED))
        return;
    announceContent(formats, sl::AddressLabel::CreateTransactionId(),
                    WeakReferenceData::createWeakReference(*this));
}

void ClipboardServer::onClipboardRendering(const SmartPtr<ClipboardLCI>&, const ClipboardFormatList& formats,
                                           bool alreadyRendered)
{
    if (alreadyRendered) {
        // Nothing to fetch: the cache goes over as it is.
        {
            std::lock_guard<std::mutex> hold(mContentLock);
            mRenderedAny = true;
        }
        return handToLocalClipboard();
    }
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        // Content this server gave the local clipboard itself has nothing to fetch.
        const bool own = containsFormat(mContent, ClipboardFormats::MELKO_PRESERVED);
        mRenderedAny = own;
        mRenderQueue.clear();
        for (const std::string& format : own ? Formats() : formats) {
            if (containsFormat(mContent, format))
                mRenderedAny = true;
            else
                mRenderQueue.push_back(format);
        }
    }
    initRenderJob();
    continueRendering();
}

// Rendering ----------------------------------------------------------------------------------

void ClipboardServer::initRenderJob()
{
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        if (!mRenderJob) {
            mRenderJob = new CopyClipboard();
            mRenderJob->setListener(mJobEvents.get());
        }
        if (mTimer != LayerTimer::INVALID_HANDLE)
            return;
    }
    char name[256];
    std::snprintf(name, sizeof name, "%s (Line %d), this: %p", "void service::ClipboardServer::initRenderJob()", 420,
                  static_cast<void*>(this));
    LayerTimer* timer = LayerTimer::instance();
    // The entry keeps the job events alive, so a tick never meets a freed context.
    const unsigned int id = timer->SetTimer(LayerTimer::QUEUE_MIDDLE, 1, &ClipboardServer::onTimer, mJobEvents.get(),
                                            static_cast<int>(LayerTimer::getTicksFromPeriodMs(cProgressPeriodMs)),
                                            nullptr, name, SmartPtr<hx::smart_ptr::Obj>(mJobEvents.get()));
    unsigned int spare = id;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        if (mTimer == LayerTimer::INVALID_HANDLE) {
            mTimer = id;
            spare = LayerTimer::INVALID_HANDLE;
        }
    }
    if (spare != LayerTimer::INVALID_HANDLE)
        timer->removeTimer(spare);
}

void ClipboardServer::releaseRenderJob()
{
    SmartPtr<CopyClipboard> job;
    unsigned int timerId = LayerTimer::INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        std::swap(job, mRenderJob);
        std::swap(timerId, mTimer);
    }
    if (timerId != LayerTimer::INVALID_HANDLE)
        LayerTimer::instance()->removeTimer(timerId);
    if (job) {
        job->setListener(nullptr);
        job->cancel();
    }
}

SmartPtr<CopyClipboard> ClipboardServer::renderJob() const
{
    std::lock_guard<std::mutex> hold(mContentLock);
    return mRenderJob;
}

void ClipboardServer::continueRendering()
{
    const SmartPtr<CopyClipboard> job = renderJob();
    if (!job)
        return;
    bool nothingLeft = false;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        // The job keeps running after its wait ran out; its result no longer counts.
        if (!mRendering.empty() && hx::time::time_ms() > mRenderDeadlineMs)
            mRendering.clear();
        if (!mRendering.empty())
            return;
        // A format still to fetch waits for the job; with none left the cache is handed over,
        // once per request of the local clipboard.
        nothingLeft = mRenderQueue.empty();
        if (!nothingLeft && !(job->isIdle() || job->isDone()))
            return;
    }
    if (nothingLeft || !startNextFormat(job))
        handToLocalClipboard();
}

bool ClipboardServer::startNextFormat(const SmartPtr<CopyClipboard>& job)
{
    Formats formats;
    OwnerRef source;
    getClipboardFormats(formats, source);
    std::string format;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        if (mRenderQueue.empty())
            return false;
        format = mRenderQueue.front();
        mRenderQueue.erase(mRenderQueue.begin());
        mRendering = format;
        mRenderDeadlineMs = hx::time::time_ms() + cRenderWaitMs;
    }
    const SmartPtr<sl::RPC_Server> server = getRpcServer();
    // A start that fails has ended the run already, through onJobIOResultEvent.
    job->start(server.get(), source, format, contentId());
    return true;
}

void ClipboardServer::handToLocalClipboard()
{
    Content given;
    {
        std::lock_guard<std::mutex> hold(mContentLock);
        if (!mRenderedAny)
            return;
        mRenderedAny = false;
        given = mContent;
    }
    setClipboardData(given);
}

void ClipboardServer::onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result)
{
    auto* copy = dynamic_cast<CopyClipboard*>(job.get());
    if (copy) {
        std::lock_guard<std::mutex> hold(mContentLock);
        const bool awaited = copy->format() == mRendering;
        if (awaited)
            mRendering.clear();
        if (result == hx::NoError && copy->contentId() == contentId() && !containsFormat(mContent, copy->format())) {
            mContent.emplace_back(copy->format(), copy->data());
            mRenderedAny = mRenderedAny || awaited;
        }
    }
    fireProgressEvent();
}

void ClipboardServer::fireProgressEvent()
{
    unsigned long progressNow = 0;
    unsigned long totalNow = 0;
    const SmartPtr<CopyClipboard> job = renderJob();
    if (job && !job->isDone()) {
        unsigned int first = 0;
        unsigned int succeeded = 0;
        job->getProgress(first, succeeded, progressNow, totalNow);
    }
    const auto reported = static_cast<uint32_t>(progressNow);
    const auto announced = static_cast<uint32_t>(totalNow);
    if (reported != progress() || announced != total())
        announceProgress(reported, announced);
}

void ClipboardServer::onTimer(void* jobEvents, const unsigned long&)
{
    static_cast<HandleJobEvents*>(jobEvents)->tick();
}

// The job events ---------------------------------------------------------------------------

void ClipboardServer::HandleJobEvents::onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mServer)
        mServer->onJobIOResultEvent(job, result);
}

void ClipboardServer::HandleJobEvents::tick()
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mServer)
        return;
    mServer->fireProgressEvent();
    mServer->continueRendering();
}

void ClipboardServer::HandleJobEvents::detach()
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mServer = nullptr;
}

} // namespace service
