// The services that run beside a session on its owning copy: the recorder, whose state the
// session mirrors into its published recording flags and log, the billing-time meter, and the
// transfers and system-information tasks of participants who left.

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

#include <cstdint>
#include <string>

namespace application::dm {

namespace {

// Whole seconds, rounded half up in the recorder's own unsigned 32-bit arithmetic.
std::string roundedSeconds(uint32_t durationMs)
{
    return std::to_string(static_cast<uint32_t>(durationMs + 500u) / 1000u);
}

} // namespace

hx::ErrorID SessionImpl::startRecording()
{
    if (!mRecorder)
        return hx::sl_WrongState;
    mRecorder->userWishStart();
    return mRecorder->isRecordingPossible() ? hx::NoError : hx::melko_NotImplemented;
}

void SessionImpl::pauseRecording()
{
    if (mRecorder)
        mRecorder->userWishPause();
}

void SessionImpl::resumeRecording()
{
    if (mRecorder)
        mRecorder->userWishResume();
}

void SessionImpl::stopRecording()
{
    if (mRecorder)
        finallyStopRecorderAndWait();
}

bool SessionImpl::isRecordingHidden() const
{
    return mConfiguration && mConfiguration->recordingHidden;
}

bool SessionImpl::hasTaxameter() const
{
    return mConfiguration && mConfiguration->showTaxameter;
}

void SessionImpl::tryStartTaxameter()
{
    // Started at every change while a client is there; starting a running meter does nothing.
    // Two customers who arrive in one change of the case start it as one alone does: waiting
    // for a change with exactly one would leave their time unbilled until one of them left.
    if (hasClient() && mTaxameter && hasTaxameter())
        mTaxameter->start();
}

void SessionImpl::pauseTaxameterIfNoMoreGuest()
{
    if (lastGuestHasLeftSession() && mTaxameter)
        mTaxameter->stop();
}

void SessionImpl::stopTaxameter()
{
    if (mTaxameter)
        mTaxameter->stop();
}

void SessionImpl::updateFileTransfers()
{
    if (const SmartPtr<TaskList> list = tasks())
        list->abortAllFileTransfersNotOfTarget(SessionIdentity(getAddr()), participantsWithOwner(), TaskList::Failure());
}

void SessionImpl::updateSysInfoGatherer()
{
    if (const SmartPtr<TaskList> list = tasks())
        list->abortAllSysInfoGathererNotOfTarget(SessionIdentity(getAddr()), participantsWithOwner(),
                                                 TaskList::Failure());
}

void SessionImpl::setupRecorder()
{
    service::DO_Repository* repository = objectRepository();
    if (!repository)
        return;
    const RecorderEntity::ControlPolicy policy = mConfiguration && mConfiguration->automaticRecordingStart
                                                     ? RecorderEntity::AUTOMATIC_CONTROL
                                                     : RecorderEntity::USER_CONTROL;
    mRecorder = repository->createLocal_w_Name<RecorderEntity>(mSessionNameIdentity, mRemoteAccess, policy,
                                                               mLogPaths);
    if (!mRecorder)
        return;
    mRecorder->getChangeEvent().connect(this, &SessionImpl::onRecorderChanged, hx::threading::currentThreadInfo());
    mRecorder->notifyChange();
}

void SessionImpl::onRecorderChanged()
{
    if (!mRecorder)
        return;
    const std::string movie = mLogPaths ? mLogPaths->recordingSWF_FileName() : std::string();
    const std::string wrapper = mLogPaths ? mLogPaths->recordingWrapperFileName() : std::string();

    const bool recordingChanged = mRecording != mRecorder->isRecording();
    mRecording = mRecorder->isRecording();
    if (recordingChanged && mRecording)
        sendRecorderEvent(LogEvent{LOG_RECORDING_STARTED, {"0", "0", movie, wrapper}});
    else if (recordingChanged)
        sendRecorderEvent(LogEvent{LOG_RECORDING_STOPPED,
                                   {roundedSeconds(mRecorder->getRecordingDurationMs()),
                                    std::to_string(mRecorder->getRecordingSizeBytes()), movie, wrapper}});

    const bool pauseChanged = mRecordingPaused != mRecorder->isPause();
    mRecordingPaused = mRecorder->isPause();
    if (pauseChanged && mRecording) {
        const std::string owner = mSessionOwner ? mSessionOwner->displayName() : std::string();
        sendRecorderEvent(
            LogEvent{mRecordingPaused ? LOG_RECORDING_PAUSED : LOG_RECORDING_CONTINUE, {owner, "ROLE_SUPPORTER"}});
    }
    // Both announcements merge into one, heard after both events were sent; it moves a
    // closing session on once the recorder stopped.
    if (pauseChanged)
        notifyChange();
    if (recordingChanged)
        notifyChange();
}

void SessionImpl::sendRecorderEvent(const LogEvent& event)
{
    writeToChatOrDirectToFile(event);
}

} // namespace application::dm
