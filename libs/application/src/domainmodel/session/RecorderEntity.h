#pragma once
// Decides for one session when its screen recording runs, pauses, resumes and ends. It follows
// the user's wishes and whether the session's remote access has a presenter whose screen can
// be recorded: under automatic control it records whenever a presenter is there, under user
// control only when the user asked for it and a presenter is there. The recording itself is
// the remote-access endpoint's; the entity's own state follows its requests, except that a
// start the endpoint answers with an error leaves it idle. A local object of the repository,
// wired with the remote access, the policy and the session's log paths before its creation
// completes; it lives on its owner thread (the main thread), to which both change signals it
// follows are delivered.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace service {
class IRemoteAccessEndpoint;
}

namespace application::dm {

class LogPaths;
class RemoteAccess;

class RecorderEntity : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    enum ControlPolicy : uint32_t { NO_CONTROL = 0, AUTOMATIC_CONTROL = 1, USER_CONTROL = 2 };
    enum RecorderState : uint32_t { RECORDER_IDLE = 0, RECORDER_RECORDING = 1, RECORDER_PAUSED = 2, RECORDER_STOPPED = 3 };

    RecorderEntity() = default;
    // Stops a recording that was not stopped yet.
    ~RecorderEntity() override;

    static std::string type() { return "RecorderEntity"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    // Follows the remote access and the endpoint from now on and evaluates once on a later turn.
    void onCreationDone() override;
    // No evaluation from now on.
    void onShutdownBegin() override;

    // For the creating repository, before onCreationDone.
    void set(const SmartPtr<RemoteAccess>& remoteAccess) { mRemoteAccess = remoteAccess; }
    void set(ControlPolicy policy) { mControlPolicy = policy; }
    void set(const boost::shared_ptr<LogPaths>& logPaths) { mLogPaths = logPaths; }

    // Each wish puts the entity under user control, then evaluates.
    void userWishStart();
    void userWishPause();
    void userWishResume();
    void changePolicyTo(ControlPolicy policy) { mControlPolicy = policy; }
    void evualateRecordingConditions();

    // Set the state (announcing a change when it differs), then tell the endpoint; a failed
    // start goes back to idle.
    void start();
    void pause();
    void resume();
    void stop();
    // stop() unless stopped already.
    void finallyStop();
    // Sets the state alone, announcing a change when it differs.
    void setCurrenState(RecorderState state);

    // Recording or paused by the entity's state; in the idle and stopped states the endpoint says.
    bool isRecording() const;
    bool isPause() const { return mCurrentState == RECORDER_PAUSED; }
    bool isStopped() const { return !isRecording(); }
    bool isInternRecording() const { return mCurrentState == RECORDER_RECORDING || mCurrentState == RECORDER_PAUSED; }
    bool isInternPause() const { return isPause(); }
    bool isInternStopped() const { return mCurrentState == RECORDER_IDLE || mCurrentState == RECORDER_STOPPED; }
    bool isRecordingPossible() const;
    bool streamForRecordAvailable() const;
    uint32_t getRecordingDurationMs() const;
    uint32_t getRecordingSizeBytes() const;

    ControlPolicy controlPolicy() const { return mControlPolicy; }
    RecorderState wishedState() const { return mWishedState; }
    RecorderState currentState() const { return mCurrentState; }

private:
    // Empty without remote access or when it has no endpoint.
    boost::shared_ptr<::service::IRemoteAccessEndpoint> endpoint() const;
    void evaluateUnderUserControl(bool presenter);
    void evaluateUnderAutomaticControl(bool presenter);
    void onEndpointChanged() { notifyChange(); }

    ControlPolicy mControlPolicy = NO_CONTROL;
    boost::shared_ptr<LogPaths> mLogPaths;
    SmartPtr<RemoteAccess> mRemoteAccess;
    RecorderState mWishedState = RECORDER_IDLE;
    RecorderState mCurrentState = RECORDER_IDLE;
};

} // namespace application::dm
