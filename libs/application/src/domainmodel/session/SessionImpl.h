#pragma once
// The remote-support session of one support case. The process that created it through the
// session factory holds the owning copy, which runs every rule: it chooses presenter and
// controller, asks for access, runs the billing-time meter and the recorder, collects the
// comments, writes every event into the chats and the XML session log, and closes through the
// chain of closing states. Every other process holds a foreign copy that mirrors the published
// entry and forwards calls and log events to the owner.
//
// The participants are not kept here: they are the clients of the support case, with the
// supporter it is assigned to, read again on every call. Every reaction to a change of the
// session, its support case or its recorder runs on a later turn of the main thread, because
// change announcements are queued there. Main thread only.
//
// The members of each share of the rules live in their own source file: the object, its
// creation, its record and its shutdown in SessionImpl.cpp; participants and user events in
// SessionParticipants.cpp; presenter, controller and access in SessionPresenter.cpp; recording,
// billing time and transfers in SessionRecording.cpp; comments in SessionComments.cpp; states
// and closing in SessionClosing.cpp.

#include "domainmodel/config/SessionComments.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/session/CallerRateLimit.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionState.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/TypedIdentities.h"
#include "policies/LastErrorPolicy.h"
#include "smart_ptr/AliveCheck.h"
#include "time/RetryBackOff.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace sl {
class Message;
}

namespace application::dm {

class AccessControlService;
class Chat;
class ChatToFileService;
class ClientInInquiryDescription;
class Inquiry;
class InquiryDescription;
class LastingUserDescription;
class LogEventService;
class LogEventToChatService;
class LogPaths;
class OwnerOfInquiryDescription;
class RecorderEntity;
class RemoteAccess;
class SessionCreationHelper;
class Supporter;
class TaskList;
class Taxameter;
class User;
enum ComputerIODevicesPolicy : int32_t;
enum PostSessionBehaviorPolicy : int32_t;

class SessionImpl : public Session, public hx::LastErrorPolicy {
public:
    using ChatPair = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;
    using Description = SmartPtr<LastingUserDescription>;
    using CallerGuard = ::service::middleware::RpcReceiver::CallerGuard;

    // How long closing and shutdown wait for the recorder to report that it stopped.
    static constexpr int cRecorderStopWaitMs = 5000;

    SessionImpl();
    ~SessionImpl() override;

    // ---- The object: creation, record, shutdown and accessors (SessionImpl.cpp) ----

    std::string getVersion() const override { return "1.1"; }
    void onCreationDone() override;
    void onShutdownBegin() override;
    void serialize(sl::Message& message) const override;
    void deserialize(sl::Message& message, const melko::VersionInfo& version) override;

    // For the session factory, before creation completes: the bundle, then the support-case
    // chat and the session chat, in this order.
    virtual void set(const SmartPtr<SessionCreationHelper>& bundle);
    virtual void set(const ChatPair& chats);

    bool isOpen() const override;
    virtual bool isLocalCreatedSession() const;
    virtual SessionState state() const { return mState; }
    bool isOpenAndInSync() const override;
    virtual SmartPtr<OwnerOfInquiryDescription> sessionOwner() const { return mSessionOwner; }
    SmartPtr<LastingUserDescription> currentPresentingParticipant() const override { return mPresenter; }
    SmartPtr<LastingUserDescription> currentControlingParticipant() const override { return mControler; }
    UserIdentity currentPresentingParticipantIdentity() const override;
    UserIdentity currentControlingParticipantIdentity() const override;
    ChatIdentity sessionChatIdentity() const override { return mSessionChatIdentity; }
    SplashScreenUrlValue guestEndSplashScreenUrl() const override { return mEndSplashScreen; }
    std::string creationTimeAsString() const;
    DateTime creationTime() const override { return mCreationTime; }
    // Seconds of server time since creation, never below 0, or the meter's count when it has
    // counted any.
    int64_t durationSec() const override;
    virtual std::string sessionPassword() const;
    virtual void sessionPassword(const std::string& password);
    // Four characters of the "~~~~" pattern, each a digit or lower-case letter drawn from the
    // operating system's random source; made anew for every session, never stored elsewhere.
    virtual void generatePassword();
    std::string taxameterIdentity() const override { return mTaxameterIdentity; }
    SmartPtr<Taxameter> taxameter() const { return mTaxameter; }
    // Announces a change only for a different text.
    virtual void taxameterIdentity(const std::string& identity);
    virtual InquiryIdentity inquiryIdentity() const { return mInquiryIdentity; }
    virtual bool startedAsRemoteAccess() const;
    virtual bool startedAsPresentation() const;
    SessionNameIdentity sessionNameIdentity() const override { return mSessionNameIdentity; }
    std::string sessionNameLockCode() const override { return mSessionNameLockCode; }
    // The canonical path of the system-information file; empty on a foreign copy.
    virtual std::string logFilePath() const;
    bool hasToMinimizeRH_Module() const override;
    virtual bool hasToMinimizeAdHocModule() const;
    SmartPtr<RemoteAccessConfigurationValue> remoteAccessConfig() const override { return mConfiguration; }
    virtual void setComputerIdentityToApplyComputerIoDevicePolicy(ComputerIODevicesPolicy policy);
    virtual void setComputerIdentityToApplySessionEndPolicy(PostSessionBehaviorPolicy policy);
    SmartPtr<TaskList> tasks() const;
    SmartPtr<Inquiry> inquiry() const { return mInquiry; }
    // Stops the recorder finally and waits for it as shutdown does, whatever the state.
    void hibernateSession();
    // For the support case, to follow the chats; on the owning copy only.
    SmartPtr<Chat> inquiryChat() const { return mInquiryChat; }
    SmartPtr<Chat> sessionChat() const { return mSessionChat; }
    boost::shared_ptr<LogPaths> logPaths() const { return mLogPaths; }

    // ---- Participants and user events (SessionParticipants.cpp) ----

    virtual ClientInInquiryDescriptions participants() const;
    // The participants that are no supporters.
    ClientInInquiryDescriptions clients() const;
    virtual LastingUserDescriptions participantsWithOwner() const;
    LastingUserDescriptions participantsEverWithOwner() const;
    virtual Description mainParticipant() const;
    virtual UserIdentity mainParticipantIdentity() const;
    bool hasOneClient() const;
    // At least one customer takes part now.
    bool hasClient() const;
    virtual bool sessionHadAtLeastOneClient() const;
    bool lastGuestHasLeftSession() const;
    virtual bool isSessionOwner(const SmartPtr<User>& user) const;
    bool isSessionParticipant(const SmartPtr<User>& user) const override;
    virtual bool wasSessionParticipant(const SmartPtr<User>& user) const;
    bool isInSession(const UserIdentity& identity) const override;
    ClientInInquiryDescriptions everAttendedClients() const { return {}; }
    static Description getLastingUserDescription(const SmartPtr<ClientInInquiryDescription>& client);
    static Description getLastingUserDescription(const SmartPtr<OwnerOfInquiryDescription>& owner);
    // The participant's identity; the object's own identity stays callable beside it.
    using Session::getIdentity;
    static UserIdentity getIdentity(const Description& description);
    static std::string displayName(const Description& description);
    void logUserEvent(const Description& participant, LogID id);
    void logUserEvent(const SmartPtr<OwnerOfInquiryDescription>& participant, LogID id);
    void logUserEvent(const SmartPtr<ClientInInquiryDescription>& participant, LogID id);
    void onLogEvent(const LogEvent& event);
    // A remote function, open to every participant's process but limited per caller; called
    // here (directly or through invoke on the owning copy) it is this process's own event,
    // never limited.
    virtual void logToSession(const LogEvent& event, const ResultCallback& result, const FailureCallback& failure);
    void writeToChatOrDirectToFile(const LogEvent& event);
    void writeDirectToFileLog(const LogEvent& event);

    // ---- Presenter, controller and access (SessionPresenter.cpp) ----

    // Remote functions; they serve only the owner's process, the two present-screen ones and
    // the emergency stop also the process of the participant named. Called here (directly or
    // through invoke on the owning copy) they are this process's own calls.
    virtual void startPresentScreen(const UserIdentity& identity, const ResultCallback& result,
                                    const FailureCallback& failure);
    virtual void stopPresentScreen(const UserIdentity& identity, const ResultCallback& result,
                                   const FailureCallback& failure);
    virtual void startControlingPresenter(const UserIdentity& identity, const ResultCallback& result,
                                          const FailureCallback& failure);
    virtual void stopControlingPresenter(const UserIdentity& identity, const ResultCallback& result,
                                         const FailureCallback& failure);
    virtual void emergencyRemoteAccessStop(const UserIdentity& identity, const ResultCallback& result,
                                           const FailureCallback& failure);
    virtual void grantAccess(const UserIdentity& identity, const ResultCallback& result,
                             const FailureCallback& failure);
    virtual void revokeAccess(const UserIdentity& identity, const ResultCallback& result,
                              const FailureCallback& failure);
    bool isCurrentPresentingParticipant(const SmartPtr<User>& user) const override;
    bool isCurrentPresentingParticipant(const UserIdentity& identity) const;
    virtual bool isCurrentControlingParticipant(const SmartPtr<User>& user) const;
    void requestSetPresenter(const Description& description);
    void setPresenter(const Description& description);
    void setControler(const Description& description);
    void resetPresenter();
    void resetControler();
    void internalRevokeAccessOfUser(const UserIdentity& identity);
    void updatePresentingParticipant();
    void updateControlingParticipant();
    void setPresenterAndControlerWhenFirstJoiner();
    void setSessionOwnerToControllerAfterSetPresenter(const Description& description);
    void tryEnableTLX(const Description& description);
    void forceInitialViewPolicy();

    // ---- Recording, billing time and transfers (SessionRecording.cpp) ----

    // 100003 without recorder, 2 when the recorder cannot record, otherwise 0.
    virtual hx::ErrorID startRecording();
    virtual void pauseRecording();
    virtual void resumeRecording();
    void stopRecording();
    bool isRecordingHidden() const override;
    bool isRecording() const override { return mRecording; }
    bool isPauseRecording() const override { return mRecordingPaused; }
    virtual bool hasTaxameter() const;
    void tryStartTaxameter();
    void pauseTaxameterIfNoMoreGuest();
    void stopTaxameter();
    void updateFileTransfers();
    void updateSysInfoGatherer();
    void setupRecorder();

    // ---- Session comments (SessionComments.cpp) ----

    virtual void addSessionCommentValue(int32_t id, const std::string& value);
    void ignoreRemainingComments() override;
    virtual SessionComments currentActiveSessionComments() const { return mActiveComments; }
    virtual bool hasOutStandingSessionComments() const;
    virtual bool isWaitingForFinishingComments() const;
    virtual bool hasSessionComments() const;
    void configureSessionCommentsBase();
    void configureStartSessionComments();
    void checkIfFirstGuestTriggersComments();
    // Moves the configured comments of the timing into the active ones, where an active comment
    // of the same id stays; false when none of that timing was configured.
    bool moveCommentsOfTiming(SessionCommentTiming timing);
    // The session-end comments at closing: moved in, the invisible ones answered at once, and
    // a change announced when any was moved.
    void configureSessionEndComments();
    void postComment(const std::string& title, const Comment& comment);
    void handleInvisibleCommentsByTiming(SessionCommentTiming timing);
    void handleInvisibleSessionStartComments();
    void handleInvisibleFirstGuestComments();
    void handleInvisibleSessionEndComments();
    void onInquiryDescriptionForLogFound(const SmartPtr<InquiryDescription>& description,
                                         const SmartPtr<Inquiry>& inquiry);
    void checkForSupportCaseSessionEndComments();

    // ---- States and closing (SessionClosing.cpp) ----

    // A remote function served only for the owner's process.
    void close(const ResultCallback& result, const FailureCallback& failure) override;
    bool is(SessionState state) const { return mState == state; }
    bool isClosed() const { return mState == SESSION_CLOSED; }
    // Neither open nor closed; -1 before creation counts as closing.
    bool isClosing() const { return mState != SESSION_OPEN && mState != SESSION_CLOSED; }

protected:
    // ---- The object ----
    struct Entry;
    // Stores the state; announces a change when it differs.
    void setState(SessionState state);
    // Answers "[]" or the code; an empty callback is never called.
    static void notifySuccess(const ResultCallback& result);
    static void notifyFailure(const FailureCallback& failure, hx::ErrorID error);
    void registerRemoteFunctions();
    void setupOwningCopy();
    void setupForeignCopy();
    void setupSessionLogging();
    void setupSessionPswd();
    void createAccessControlService();
    void overtakeDefaultSessionPolicies();
    void onInquiryOfForeignSessionChanged();
    // Stops the recorder finally and runs queued calls until it reports stopped or the
    // session's shutdown has begun, for at most cRecorderStopWaitMs of the process clock.
    void finallyStopRecorderAndWait();

    // ---- Participants ----
    void onInquiryOfLocalSessionChanged();
    // Whether a participant or the owner is a user of this process, by the location of his
    // address; only then does a foreign copy pass this process's log events on.
    bool hasParticipantInThisProcess() const;
    // The guard of "logToSession": it notes the calling process for the rate limit.
    CallerGuard logCallerGuard();
    // The guard of "emergencyRemoteAccessStop": it notes the calling process, whom the call
    // then checks against the presenter named.
    CallerGuard emergencyStopCallerGuard();
    // The guard of "startPresentScreen" and "stopPresentScreen": it notes the calling process,
    // whom the call then checks against the participant named.
    CallerGuard presentCallerGuard();
    // A guard that admits every caller and notes it in the slot for the call that follows.
    CallerGuard notingCallerGuard(std::string SessionImpl::*slot);
    // The receiver's entries of the functions whose guard notes the caller: they judge the
    // call by that caller. Only they read the noted caller, so a call that never reached them
    // (its arguments did not decode) leaves no caller for this process's own calls.
    void logToSessionOfCaller(const LogEvent& event, const ResultCallback& result, const FailureCallback& failure);
    void startPresentScreenOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                    const FailureCallback& failure);
    void stopPresentScreenOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                   const FailureCallback& failure);
    void emergencyRemoteAccessStopOfCaller(const UserIdentity& identity, const ResultCallback& result,
                                           const FailureCallback& failure);
    // Takes the caller noted for the call; when it may not act for that participant (only this
    // process, the owner's and the participant's own may), logs the call refused, answers
    // hx_AccessDenied and is true.
    bool refusesNotedCaller(std::string& noted, const UserIdentity& identity, const FailureCallback& failure,
                            const char* call);
    // At most this many events per second from one other process reach the log.
    static constexpr std::size_t cLogEventsPerSecond = 20;
    CallerRateLimit mLogRate{cLogEventsPerSecond};
    // The process of the remote call being dispatched, noted by the guard; empty for a call
    // that arrived without sender, which counts as this process's own.
    std::string mLogCaller;
    std::string mEmergencyStopCaller;
    std::string mPresentCaller;
    // The last question put to each participant whether he presents, by its number, and whether
    // he is still held to it: one who left the case is not, and a question put before another is
    // never his to answer again, however late its end comes.
    struct PresentQuestion {
        uint64_t number;
        bool open;
    };
    std::map<UserIdentity, PresentQuestion> mPresentQuestions;
    uint64_t mLastPresentQuestion = 0;
    // Tells the guards, which outlive the object in the receiver table, that it is gone.
    hx::AliveCheck mGuardAlive;

    // ---- Presenter and access ----
    // Asks whether the participant presents, unless a question to him is open still: its answer
    // is the one he gives, and a second would show him a second dialog. accepted takes a yes.
    void askToPresent(const Description& description,
                      void (SessionImpl::*accepted)(const Description&, bool confirmedByUser));
    // The question of that number to him is answered: true when it is the last one put to him,
    // which it closes (also one he left open when he left the case); false when a newer question
    // was put to him, open or answered, whose answer alone decides.
    bool closePresentQuestion(const Description& description, uint64_t question);
    // A participant who left is asked anew on his return: his dialog may have gone with his
    // client, and the late end of the question he left must not close the new one.
    void forgetPresentQuestionsOfLeftParticipants();
    void userAcceptsAccessRequest(const Description& description, bool confirmedByUser);
    void userDeniedAccessRequest(const Description& description, hx::ErrorID error);
    void firstJoinerAcceptsAccessRequest(const Description& description, bool confirmedByUser);
    // Whether the participant still takes part in the session, and the session is open and not closing.
    bool takesPartInTheOpenSession(const Description& description) const;
    void onCurrentPresentingUserChanged();
    void logReportAboutPresentingUser();
    Description findParticipant(const UserIdentity& identity) const;
    // The guard of the functions that only the session owner may call: it admits calls from
    // the process of the owning supporter object and from no other.
    CallerGuard ownerProcessGuard() const;
    // The guard of this process's OS-session resource commands: it admits the owner's process
    // of the session of this computer's running support case while that session is open and a
    // user of this process presents, which he does only after access to him was granted;
    // nobody else. It does not depend on the copy that made it.
    CallerGuard resourceCommandGuard() const;
    // Whether this copy's entry admits the caller to those commands in the process here.
    bool admitsResourceCommandFrom(const std::string& caller, const std::string& here) const;
    // Puts that guard on this process's own OS-session resource; for a foreign copy's set-up.
    void installResourceCommandGuard();
    // An answer to a question whether the participant presents, for one of the decisions above.
    template <class A> struct PresentAnswer {
        void (SessionImpl::*decide)(const Description&, A);
        Description asked;
        uint64_t question;
    };
    // Hands the answer on to its decision unless a newer question to the participant is open.
    template <class A> void takePresentAnswer(const PresentAnswer<A>& answer, A value);
    // The answer's callback; cut with the session's connections, so an answer after shutdown
    // reaches nobody.
    template <class A> boost::function<void(A)> boundAccessAnswer(const PresentAnswer<A>& answer);
    void followPresentingUser();
    void askForPresentingUser();
    // The answers of the lookup for the presenter asked for; dropped when another presents.
    void takePresentingUser(const SmartPtr<User>& found, const UserIdentity& asked);
    void dropPresentingUser(hx::ErrorID error, const UserIdentity& asked);
    void retryPresentingUser();
    // The presenter's record is asked for again on each new connection to the server.
    void followServerConnection();
    void onServerConnectionChanged();

    // ---- Recording ----
    void onRecorderChanged();
    void sendRecorderEvent(const LogEvent& event);

    // ---- Closing ----
    void onSessionChanged();
    void checkForSessionRecordStopped();
    void checkForStartCollectingComments();
    void checkForSessionEndComments();
    void checkForGenerateReport();
    void completeComments();
    void finishCollectingComments();
    void startGenerateReport();
    void onReportCreationDone();
    void removeAllUserAtSessionClose();
    void awaitAndSignalizeClosedSession(bool* done, const ResultCallback& result, const FailureCallback& failure);

    // The members, in the order the object holds them.
    SessionNameIdentity mSessionNameIdentity;
    std::string mSessionNameLockCode;
    SessionState mState = SessionState(-1);
    // Set while "close" runs, until it moves the state on from open.
    bool mClosing = false;
    bool mRecording = false;
    bool mRecordingPaused = false;
    SmartPtr<OwnerOfInquiryDescription> mSessionOwner;
    SmartPtr<Supporter> mSupporter;
    Description mPresenter;
    Description mControler;
    ChatIdentity mSessionChatIdentity;
    std::string mTaxameterIdentity;
    InquiryIdentity mInquiryIdentity;
    SplashScreenUrlValue mEndSplashScreen;
    SessionComments mActiveComments;
    SessionComments mConfiguredComments;
    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Taxameter> mTaxameter;
    SmartPtr<Chat> mInquiryChat;
    SmartPtr<Chat> mSessionChat;
    SmartPtr<ChatToFileService> mSessionLogWriter;
    SmartPtr<LogEventToChatService> mLogEventWriter;
    SmartPtr<LogEventService> mLogEventHub;
    boost::shared_ptr<LogPaths> mLogPaths;
    SmartPtr<RemoteAccess> mRemoteAccess;
    SmartPtr<RecorderEntity> mRecorder;
    SmartPtr<AccessControlService> mAccessControl;
    SmartPtr<User> mPresentingUser;
    hx::time::RetryBackOff mPresentingUserRetry{"session presenter user retry"};
    // Whether the last connection change seen left the client connected to the server.
    bool mServerConnected = false;
    SmartPtr<RemoteAccessConfigurationValue> mConfiguration;
    DateTime mCreationTime;
    DateTime mFirstClientTime;
    SmartPtr<Chat> mNotesChat;
};

} // namespace application::dm
