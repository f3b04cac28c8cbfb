#include "clipboard/ClipboardRMI.h"

#include "ClassVersion.h"
#include "log/FullLog.h"
#include "presentation/RpcCall.h"
#include "threading/Locks.h"

#include <cstdio>

namespace service {

namespace {

// The published constant texts.
const std::string gSystemClipboardName = ClipboardRMI::cSystemClipboardName;
const std::string gDragAndDropClipboardName = ClipboardRMI::cDragAndDropClipboardName;
const std::string gBitmapFormat = ClipboardFormats::BITMAP_FORMAT;
const std::string gFileListFormat = ClipboardFormats::FILE_LIST_FORMAT;
const std::string gHtmlFormat = ClipboardFormats::HTML_FORMAT;
const std::string gRichTextFormat = ClipboardFormats::RICH_TEXT_FORMAT;
const std::string gTextFormat = ClipboardFormats::TEXT_FORMAT;
const std::string gUrlFormat = ClipboardFormats::URL_FORMAT;

// A stream key is formatted into this many bytes, the last one reserved.
constexpr size_t cHashBufferSize = 256;

} // namespace

void ClipboardRMI::describe(sl::ClassDescription<ClipboardRMI>& c)
{
    using Label = sl::AddressLabel;
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
    c.xmlName("ZozClipboardRMI");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ClipboardRMI", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
    c.method<&ClipboardRMI::getDataAsyncRequest>("getDataAsyncRequest", Label::REQUEST);
    c.method<&ClipboardRMI::setDataByReferenceRequest>("setDataByReferenceRequest", Label::REQUEST);
    c.method<&ClipboardRMI::setDataByValueRequest>("setDataByValueRequest", Label::REQUEST);
    c.method<&ClipboardRMI::clearAsyncRequest>("clearAsyncRequest", Label::REQUEST);
    c.method<&ClipboardRMI::createStreamRequest>("createStreamRequest", Label::REQUEST);
    c.method<&ClipboardRMI::renderDataAsyncRequest>("renderDataAsyncRequest", Label::REQUEST);
    // A home answers the requests it keeps by calling the handler itself, while it runs the
    // requester's call: the check that an answer comes from the home belongs to the received call.
    c.method<&ClipboardRMI::onDataResponse, sl::HomeOnlyRpcCall<decltype(&ClipboardRMI::onDataResponse)>>("onDataResponse",
                                                                                                Label::RESPONSE);
    c.method<&ClipboardRMI::onRenderResponse, sl::HomeOnlyRpcCall<decltype(&ClipboardRMI::onRenderResponse)>>(
        "onRenderResponse", Label::RESPONSE);
    c.method<&ClipboardRMI::onResultResponse, sl::HomeOnlyRpcCall<decltype(&ClipboardRMI::onResultResponse)>>(
        "onResultResponse", Label::RESPONSE);
    c.method<&ClipboardRMI::onDataProgressEvent>("onDataProgressEvent", Label::EVENT);
    c.method<&ClipboardRMI::onChangedContentEvent>("onChangedContentEvent", Label::EVENT);
    c.property("mHostsSystemClipboard", &ClipboardRMI::mHostsSystemClipboard);
    c.property("mFormats", &ClipboardRMI::mFormats);
    c.property("mRefSource", &ClipboardRMI::mRefSource);
    c.property("mProgress", &ClipboardRMI::mProgress);
    c.property("mTotal", &ClipboardRMI::mTotal);
    c.staticProperty("cSystemClipboardName", &gSystemClipboardName);
    c.staticProperty("cDragAndDropClipboardName", &gDragAndDropClipboardName);
    c.staticProperty("BITMAP_FORMAT", &gBitmapFormat);
    c.staticProperty("FILE_LIST_FORMAT", &gFileListFormat);
    c.staticProperty("HTML_FORMAT", &gHtmlFormat);
    c.staticProperty("RICH_TEXT_FORMAT", &gRichTextFormat);
    c.staticProperty("TEXT_FORMAT", &gTextFormat);
    c.staticProperty("URL_FORMAT", &gUrlFormat);
}

ClipboardRMI::ClipboardRMI(const std::string& name) : IExternizable(name)
{
    verifyIfNeedClipboardOwnership(name);
}

void ClipboardRMI::configure(const std::string& path, sl::BehaviourTraitsConstants workBehaviour, bool autoLifeCycle,
                             unsigned delayMs, unsigned retryMs)
{
    IExternizable::configure(path, workBehaviour, autoLifeCycle, delayMs, retryMs);
    verifyIfNeedClipboardOwnership(path);
}

void ClipboardRMI::verifyIfNeedClipboardOwnership(const std::string& name)
{
    std::string directory, instance;
    sl::AddressLabel::SplitPath(directory, instance, name);
    hx::threading::UpgradeReaderLock lock(this);
    mHostsSystemClipboard = instance == cSystemClipboardName;
}

// Requests -------------------------------------------------------------------------------

void ClipboardRMI::getDataAsyncRequest(uint32_t id, const std::string& format)
{
    forwardRequest(&ClipboardRMI::getDataAsyncRequest, id, format);
}

void ClipboardRMI::setDataByReferenceRequest(uint32_t id, const Formats& formats, uint32_t contentId,
                                             const OwnerRef& source)
{
    forwardRequest(&ClipboardRMI::setDataByReferenceRequest, id, formats, contentId, source);
}

void ClipboardRMI::setDataByValueRequest(uint32_t id, const Content& content)
{
    forwardRequest(&ClipboardRMI::setDataByValueRequest, id, content);
}

void ClipboardRMI::clearAsyncRequest(uint32_t id)
{
    forwardRequest(&ClipboardRMI::clearAsyncRequest, id);
}

void ClipboardRMI::createStreamRequest(uint32_t id, const std::string& streamName, const std::string& format,
                                       uint32_t contentId)
{
    forwardRequest(&ClipboardRMI::createStreamRequest, id, streamName, format, contentId);
}

void ClipboardRMI::renderDataAsyncRequest(uint32_t id, const Formats& formats)
{
    forwardRequest(&ClipboardRMI::renderDataAsyncRequest, id, formats);
}

uint32_t ClipboardRMI::translateForeward(uint32_t id)
{
    if (id == cNoId)
        return id;
    const int caller = sl::SerializationContext::GetCallerChannel();
    const uint32_t travelling =
        hasBehaviour(sl::IS_PROXY | sl::IS_SERVER) ? sl::AddressLabel::CreateTransactionId() : id;
    hx::threading::UpgradeReaderLock lock(this);
    mPendingRequests[travelling] = new RequestInfo(caller < 0 ? cLocalChannel : caller, id);
    return travelling;
}

std::pair<int, uint32_t> ClipboardRMI::translateBackward(uint32_t id)
{
    {
        hx::threading::UpgradeReaderLock lock(this);
        const auto found = mPendingRequests.find(id);
        if (found != mPendingRequests.end()) {
            const SmartPtr<RequestInfo> request = found->second;
            mPendingRequests.erase(found);
            return {request->mReplyChannel, request->mRequesterId};
        }
    }
    hx::FullLog(hx::LogError) << "received an unregistered  transactionId: " << id;
    return {cLocalChannel, id};
}

// Responses ------------------------------------------------------------------------------

template <class V>
void ClipboardRMI::relayResponse(void (ClipboardRMI::*response)(uint32_t, V), int channel, uint32_t id,
                                 const std::decay_t<V>& value)
{
    if (channel >= 0 && !hasBehaviour(sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(channel), response, id, value);
}

template <class Call> void ClipboardRMI::notifyListeners(Call call)
{
    std::map<IClipboardEvent*, SmartPtr<ListenerToken>> listeners;
    {
        hx::threading::UpgradeReaderLock lock(this);
        listeners = mListeners;
    }
    for (const auto& [listener, token] : listeners) {
        const hx::delegate::comfort::CallScope running(token.get());
        if (running)
            call(*listener);
    }
}

void ClipboardRMI::onResultResponse(uint32_t id, hx::ErrorID result)
{
    const auto [channel, requesterId] = translateBackward(id);
    {
        hx::threading::UpgradeReaderLock lock(this);
        mLastClipboardError = result;
    }
    relayResponse(&ClipboardRMI::onResultResponse, channel, requesterId, result);
    notifyListeners([&](IClipboardEvent& listener) { listener.onResultResponse(id, result); });
}

void ClipboardRMI::onDataResponse(uint32_t id, const FormatData& data)
{
    const auto [channel, requesterId] = translateBackward(id);
    relayResponse(&ClipboardRMI::onDataResponse, channel, requesterId, data);
    notifyListeners([&](IClipboardEvent& listener) { listener.onDataResponse(id, data); });
}

void ClipboardRMI::onRenderResponse(uint32_t id, const Sizes& sizes)
{
    const auto [channel, requesterId] = translateBackward(id);
    relayResponse(&ClipboardRMI::onRenderResponse, channel, requesterId, sizes);
    notifyListeners([&](IClipboardEvent& listener) { listener.onRenderResponse(id, sizes); });
}

// Events ---------------------------------------------------------------------------------

// Content and progress are the home's to announce: a copy takes them from its home, a home only
// from itself, and another peer's event would make the copies mirror content nobody holds.
void ClipboardRMI::onDataProgressEvent(uint32_t progress, uint32_t total)
{
    if (isFromHomeOrLocal("onDataProgressEvent"))
        announceProgress(progress, total);
}

void ClipboardRMI::onChangedContentEvent(const Formats& formats, uint32_t contentId, const OwnerRef& source)
{
    if (isFromHomeOrLocal("onChangedContentEvent"))
        announceContent(formats, contentId, source);
}

void ClipboardRMI::announceProgress(uint32_t progress, uint32_t total)
{
    {
        hx::threading::UpgradeReaderLock lock(this);
        mProgress = progress;
        mTotal = total;
    }
    if (!hasBehaviour(sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onDataProgressEvent, progress, total);
    notifyListeners([&](IClipboardEvent& listener) { listener.onDataProgressEvent(progress, total); });
}

void ClipboardRMI::announceContent(const Formats& formats, uint32_t contentId, const OwnerRef& source)
{
    {
        hx::threading::UpgradeReaderLock lock(this);
        mFormats = formats;
        mContentId = contentId;
        mRefSource = source;
    }
    if (!hasBehaviour(sl::IS_CLIENT))
        remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onChangedContentEvent, formats, contentId, source);
    notifyListeners([&](IClipboardEvent& listener) { listener.onChangedContentEvent(formats, contentId, source); });
}

void ClipboardRMI::onObjectHomeDisconnected(hx::ErrorID reason)
{
    if (!hasBehaviour(sl::IS_CLIENT))
        return;
    for (uint32_t id : pendingRequests())
        onResultResponse(id, reason);
}

// Local entry operations -----------------------------------------------------------------

uint32_t ClipboardRMI::beginEntry()
{
    hx::threading::UpgradeReaderLock lock(this);
    mLastClipboardError = hx::NoError;
    return sl::AddressLabel::CreateTransactionId();
}

uint32_t ClipboardRMI::setClipboardData(const Content& content)
{
    const uint32_t id = beginEntry();
    setDataByValueRequest(id, content);
    return id;
}

uint32_t ClipboardRMI::setClipboardRef(const Formats& formats, uint32_t contentId, const OwnerRef& source)
{
    const uint32_t id = beginEntry();
    setDataByReferenceRequest(id, formats, contentId, source);
    return id;
}

uint32_t ClipboardRMI::clearAsync()
{
    const uint32_t id = beginEntry();
    clearAsyncRequest(id);
    return id;
}

uint32_t ClipboardRMI::renderDataAsync(const Formats& formats)
{
    const uint32_t id = beginEntry();
    renderDataAsyncRequest(id, formats);
    return id;
}

uint32_t ClipboardRMI::getClipboardDataAsync(const std::string& format)
{
    const uint32_t id = beginEntry();
    getDataAsyncRequest(id, format);
    return id;
}

// State ----------------------------------------------------------------------------------

void ClipboardRMI::getClipboardFormats(Formats& formats, OwnerRef& source) const
{
    hx::threading::UpgradeReaderLock lock(this);
    formats = mFormats;
    source = mRefSource;
}

uint32_t ClipboardRMI::contentId() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mContentId;
}

uint32_t ClipboardRMI::progress() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mProgress;
}

uint32_t ClipboardRMI::total() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mTotal;
}

bool ClipboardRMI::hostsSystemClipboard() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mHostsSystemClipboard;
}

hx::ErrorID ClipboardRMI::lastClipboardError() const
{
    hx::threading::UpgradeReaderLock lock(this);
    return mLastClipboardError;
}

std::vector<uint32_t> ClipboardRMI::pendingRequests() const
{
    hx::threading::UpgradeReaderLock lock(this);
    std::vector<uint32_t> ids;
    for (const auto& entry : mPendingRequests)
        ids.push_back(entry.first);
    return ids;
}

std::string ClipboardRMI::createHash(const std::string& format, uint32_t contentId) const
{
    const std::string path = getRessourcePath();
    const std::string location = path.substr(0, path.rfind('/') + 1);
    char key[cHashBufferSize];
    std::snprintf(key, sizeof key - 1, "%s-$%x@%s", format.c_str(), contentId, location.c_str());
    return key;
}

// Listeners ------------------------------------------------------------------------------

void ClipboardRMI::subscribeClipboardEvents(IClipboardEvent* listener)
{
    hx::threading::UpgradeReaderLock lock(this);
    SmartPtr<ListenerToken>& token = mListeners[listener];
    if (!token)
        token = new ListenerToken;
}

void ClipboardRMI::unsubscribeClipboardEvents(IClipboardEvent* listener)
{
    SmartPtr<ListenerToken> token;
    {
        hx::threading::UpgradeReaderLock lock(this);
        const auto found = mListeners.find(listener);
        if (found == mListeners.end())
            return;
        token = found->second;
        mListeners.erase(found);
    }
    token->cut();
    // Outside the lock: a call still running may use the object while it finishes.
    token->awaitCallsOfOtherThreads();
}

} // namespace service
