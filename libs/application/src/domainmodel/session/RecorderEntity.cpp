#include "domainmodel/session/RecorderEntity.h"

#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccess.h"
#include "remote_access/IRemoteAccessEndpoint.h"
#include "threading/Posting.h"

namespace application::dm {

RecorderEntity::~RecorderEntity()
{
    finallyStop();
    onShutdownBegin();
    mRemoteAccess.reset();
    mLogPaths.reset();
}

void RecorderEntity::onCreationDone()
{
    DomainObjectTraits<1>::onCreationDone();
    const SmartPtr<hx::threading::ThreadInfo> owner = hx::threading::currentThreadInfo();
    if (mRemoteAccess) {
        mRemoteAccess->getChangeEvent().connect(this, &RecorderEntity::evualateRecordingConditions, owner);
        mRemoteAccess->notifyChange();
    }
    if (const auto shown = endpoint()) {
        shown->getChangeEvent().connect(this, &RecorderEntity::onEndpointChanged, owner);
        shown->notifyChange();
    }
}

void RecorderEntity::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

void RecorderEntity::userWishStart()
{
    changePolicyTo(USER_CONTROL);
    if (mCurrentState == RECORDER_IDLE || mCurrentState == RECORDER_PAUSED)
        mWishedState = RECORDER_RECORDING;
    evualateRecordingConditions();
}

void RecorderEntity::userWishPause()
{
    changePolicyTo(USER_CONTROL);
    if (mCurrentState == RECORDER_RECORDING)
        mWishedState = RECORDER_PAUSED;
    evualateRecordingConditions();
}

void RecorderEntity::userWishResume()
{
    changePolicyTo(USER_CONTROL);
    if (mCurrentState == RECORDER_PAUSED)
        mWishedState = RECORDER_RECORDING;
    evualateRecordingConditions();
}

void RecorderEntity::evualateRecordingConditions()
{
    if (!creationDone() || shutdownBegun())
        return;
    const bool presenter = streamForRecordAvailable();
    if (mControlPolicy == USER_CONTROL)
        evaluateUnderUserControl(presenter);
    else if (mControlPolicy == AUTOMATIC_CONTROL)
        evaluateUnderAutomaticControl(presenter);
}

void RecorderEntity::evaluateUnderUserControl(bool presenter)
{
    if (!presenter) {
        if (mCurrentState == RECORDER_RECORDING)
            pause();
        return;
    }
    if (mWishedState == RECORDER_RECORDING && mCurrentState == RECORDER_IDLE)
        start();
    else if (mWishedState == RECORDER_RECORDING && mCurrentState == RECORDER_PAUSED)
        resume();
    else if (mWishedState == RECORDER_PAUSED && mCurrentState == RECORDER_RECORDING)
        pause();
}

void RecorderEntity::evaluateUnderAutomaticControl(bool presenter)
{
    if (presenter && mCurrentState == RECORDER_PAUSED)
        resume();
    else if (presenter && mCurrentState == RECORDER_IDLE)
        start();
    else if (!presenter && mCurrentState == RECORDER_RECORDING)
        pause();
}

void RecorderEntity::start()
{
    setCurrenState(RECORDER_RECORDING);
    const auto shown = endpoint();
    if (!shown || !mLogPaths)
        return;
    shown->startRecording(mLogPaths->recordingFile().GetCanonicalPath(),
                          mLogPaths->embeddedPlayer().GetCanonicalPath());
    // A start the endpoint could not make (its error is in the log) records nothing: back to
    // idle within the same announcement, so the session neither shows nor logs a recording,
    // and a later evaluation may try again.
    if (shown->recordingStartError() != hx::NoError)
        setCurrenState(RECORDER_IDLE);
}

void RecorderEntity::pause()
{
    setCurrenState(RECORDER_PAUSED);
    if (const auto shown = endpoint())
        shown->pauseRecording();
}

void RecorderEntity::resume()
{
    setCurrenState(RECORDER_RECORDING);
    if (const auto shown = endpoint())
        shown->resumeRecording();
}

void RecorderEntity::stop()
{
    setCurrenState(RECORDER_STOPPED);
    // Also when nothing was started here: the endpoint may record on its own.
    if (const auto shown = endpoint())
        shown->stopRecording();
}

void RecorderEntity::finallyStop()
{
    if (mCurrentState != RECORDER_STOPPED)
        stop();
}

void RecorderEntity::setCurrenState(RecorderState state)
{
    if (state == mCurrentState)
        return;
    mCurrentState = state;
    notifyChange();
}

bool RecorderEntity::isRecording() const
{
    if (isInternRecording())
        return true;
    const auto shown = endpoint();
    return shown && shown->isRecording();
}

bool RecorderEntity::isRecordingPossible() const
{
    const auto shown = endpoint();
    return shown && shown->isRecordable();
}

bool RecorderEntity::streamForRecordAvailable() const
{
    return mRemoteAccess && mRemoteAccess->presenterIsAvailable();
}

uint32_t RecorderEntity::getRecordingDurationMs() const
{
    const auto shown = endpoint();
    return shown ? shown->getRecordingDurationMs() : 0;
}

uint32_t RecorderEntity::getRecordingSizeBytes() const
{
    const auto shown = endpoint();
    return shown ? shown->getRecordingSizeBytes() : 0;
}

boost::shared_ptr<::service::IRemoteAccessEndpoint> RecorderEntity::endpoint() const
{
    return mRemoteAccess ? mRemoteAccess->remoteAccessEndpoint() : boost::shared_ptr<::service::IRemoteAccessEndpoint>();
}

} // namespace application::dm
