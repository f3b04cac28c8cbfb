#include "recording/RecorderRMI.h"

#include "depreciated/messaging/SharedPropertyRMI.h"
#include "log/FullLog.h"
#include "presentation/SerializationContext.h"
#include "time/Clock.h"

namespace service::recording {

const char RecorderRMI::cKeyFrame[] = "cKeyFrame";
const char RecorderRMI::cPause[] = "cPause";
const char RecorderRMI::cDefaultDesktopStream[] = "DefaultDesktop";
const char RecorderRMI::cDefaultMouseStream[] = "DefaultMouse";
const char RecorderRMI::cKeyFrameDataTypeName[] = "KeyFrameData";
const char RecorderRMI::cPauseDataTypeName[] = "PauseData";
const char RecorderRMI::cStreamDataTypeName[] = "StreamData";

void RecorderRMI::StreamData::describe(sl::ClassDescription<StreamData>& c)
{
    c.base<sl::IProperty>();
    c.xmlName(cStreamDataTypeName);
    c.property("mSlot", &StreamData::mSlot);
    c.property("mZozPath", &StreamData::mZozPath);
}

void RecorderRMI::KeyFrameData::describe(sl::ClassDescription<KeyFrameData>& c)
{
    c.base<sl::IProperty>();
    c.xmlName(cKeyFrameDataTypeName);
    c.property("mTimeMs", &KeyFrameData::mTimeMs);
    c.property("mStreamPos", &KeyFrameData::mStreamPos);
}

void RecorderRMI::PauseData::describe(sl::ClassDescription<PauseData>& c)
{
    c.base<sl::IProperty>();
    c.xmlName(cPauseDataTypeName);
    c.property("mTimeMs", &PauseData::mTimeMs);
    c.property("mOnOff", &PauseData::mOnOff);
}

void RecorderRMI::describe(sl::ClassDescription<RecorderRMI>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
    c.method<&RecorderRMI::startRecordingRequest>("startRecordingRequest", sl::AddressLabel::PRIVATE);
    c.method<&RecorderRMI::pauseRequest>("pauseRequest", sl::AddressLabel::PRIVATE);
    c.method<&RecorderRMI::stopRecordingRequest>("stopRecordingRequest", sl::AddressLabel::PRIVATE);
    c.method<&RecorderRMI::getStateRequest>("getStateRequest", sl::AddressLabel::REQUEST);
    c.method<&RecorderRMI::onStateEvent>("onStateEvent", sl::AddressLabel::EVENT);
    c.property("mRecState", &RecorderRMI::mRecState);
    c.property("mMoviePath", &RecorderRMI::mMoviePath);
    static const std::string keyFrame = cKeyFrame, pause = cPause, desktop = cDefaultDesktopStream,
                             mouse = cDefaultMouseStream, keyFrameType = cKeyFrameDataTypeName,
                             pauseType = cPauseDataTypeName, streamType = cStreamDataTypeName;
    c.staticProperty("cKeyFrame", &keyFrame);
    c.staticProperty("cPause", &pause);
    c.staticProperty("cDefaultDesktopStream", &desktop);
    c.staticProperty("cDefaultMouseStream", &mouse);
    c.staticProperty("cKeyFrameDataTypeName", &keyFrameType);
    c.staticProperty("cPauseDataTypeName", &pauseType);
    c.staticProperty("cStreamDataTypeName", &streamType);
    c.enumConstant<STOPPED>("STOPPED");
    c.enumConstant<PREPARED>("PREPARED");
    c.enumConstant<RECORDING>("RECORDING");
    c.enumConstant<PAUSING>("PAUSING");
}

void RecorderRMI::setStreamDataSourceRequest(const std::string&, const SmartPtr<sl::presentation::WeakReferenceData>&,
                                             const SmartPtr<sl::IExternizable>&, unsigned int)
{
}

void RecorderRMI::setMetaDataSourceRequest(const std::string&, const SmartPtr<sl::presentation::WeakReferenceData>&,
                                           const SmartPtr<sl::IExternizable>&, unsigned int)
{
}

void RecorderRMI::onStreamDataSourceEvent(const std::string& name,
                                          const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                          const SmartPtr<sl::IExternizable>&, hx::ErrorID error)
{
    setReference(mDataStreamRefs, name, reference);
    mDataSourceError = error;
}

void RecorderRMI::onMetaDataSourceEvent(const std::string& name,
                                        const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                        const SmartPtr<sl::IExternizable>&, hx::ErrorID error)
{
    setReference(mMetaStreamRefs, name, reference);
    mMetaSourceError = error;
}

void RecorderRMI::startRecordingRequest(const std::string&, const std::string&, unsigned int, bool)
{
}

void RecorderRMI::pauseRequest(bool)
{
}

void RecorderRMI::stopRecordingRequest()
{
}

void RecorderRMI::onStateEvent(RecState state, const std::string& moviePath, uint64_t, hx::ErrorID error)
{
    setRecordingState(state, moviePath, error);
}

void RecorderRMI::getStateRequest()
{
    const int caller = sl::SerializationContext::GetCallerChannel();
    if (caller >= 0)
        remoteInvoke(sl::AddressLabel(caller), &RecorderRMI::onStateEvent, mRecState, mMoviePath,
                     mRecordingDurationMs, mStateError);
    else
        reportState(mRecState, mStateError);
}

bool RecorderRMI::refusedFromPeer(const char* method) const
{
    // Only a channel's own call of the method is refused: the recorder running the method
    // itself while a channel's call is dispatched (its state report runs here too) goes through.
    const auto* running = sl::SerializationContext::GetCurrentMethod().first;
    const int caller = sl::SerializationContext::GetCallerChannel();
    if (!running || running->GetName() != method || caller < 0)
        return false;
    hx::FullLog(hx::LogWarning) << "refused '" << method << "' from channel " << caller
                                << ": the recorder takes it only from its own process";
    return true;
}

void RecorderRMI::reportState(RecState state, hx::ErrorID error)
{
    allInvoke(sl::AddressLabel(), &RecorderRMI::onStateEvent, state, mMoviePath, mRecordingDurationMs, error);
}

void RecorderRMI::setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error)
{
    const RecState previous = mRecState;
    mRecState = state;
    mMoviePath = moviePath;
    mStateError = error;
    if (state == previous)
        return;
    const uint64_t now = hx::time::time_ms();
    if (previous == STOPPED)
        mRecordingDurationMs = 0;
    if (previous == RECORDING)
        mRecordingDurationMs += now - mRecordingSinceMs;
    mRecordingSinceMs = state == RECORDING ? now : 0;
    notifyChange();
}

SmartPtr<sl::presentation::WeakReferenceData>
RecorderRMI::setReference(StreamRefs& map, const std::string& name,
                          const SmartPtr<sl::presentation::WeakReferenceData>& reference)
{
    SmartPtr<sl::presentation::WeakReferenceData> previous;
    const auto found = map.find(name);
    if (found != map.end()) {
        previous = found->second;
        if (!reference)
            map.erase(found);
    }
    if (reference)
        map[name] = reference;
    return previous;
}

void RecorderRMI::setRootObject(const SmartPtr<messaging::SharedPropertyRMI>& properties)
{
    mRecordingStreamProperties = properties;
}

bool RecorderRMI::shouldRecord(StreamType type) const
{
    return type == META_STREAM ? mRecState != STOPPED : mRecState == RECORDING;
}

} // namespace service::recording
