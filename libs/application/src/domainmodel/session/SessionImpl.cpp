#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/ServerTime.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/Clock.h"
#include "tools/RandomPatterns.h"

#include <algorithm>
#include <stdexcept>

namespace application::dm {

namespace {

// The shape of a session password: each "~" becomes one digit or lower-case letter.
const char* const cPasswordPattern = "~~~~";

} // namespace

SessionImpl::SessionImpl() : mConfiguration(RemoteAccessConfigurationValue::createWithDefaults()) {}

SessionImpl::~SessionImpl()
{
    disconnect_all();
}

// Creation ---------------------------------------------------------------------------------------

void SessionImpl::set(const SmartPtr<SessionCreationHelper>& bundle)
{
    mSessionNameIdentity = bundle->sessionName;
    mSessionNameLockCode = bundle->sessionNameLockCode;
    mLogEventWriter = bundle->logEventWriter;
    mEndSplashScreen = bundle->endSplashScreen;
    mInquiry = bundle->inquiry;
    mInquiryIdentity = mInquiry ? InquiryIdentity(mInquiry->getIdentity()) : InquiryIdentity();
    if (bundle->configuration)
        mConfiguration = bundle->configuration;
    mCreationTime = bundle->creationTime;
    if (bundle->supporter)
        mSessionOwner = OwnerOfInquiryDescription::createBySupporter(bundle->supporter);
    mSupporter = bundle->supporter;
    mTaxameter = bundle->taxameter;
    if (mTaxameter)
        taxameterIdentity(mTaxameter->getAddr());
    mNotesChat = bundle->notesChat;
}

void SessionImpl::set(const ChatPair& chats)
{
    mInquiryChat = chats.first;
    mSessionChat = chats.second;
    mSessionChatIdentity = mSessionChat ? mSessionChat->identity() : ChatIdentity();
}

void SessionImpl::onCreationDone()
{
    Session::onCreationDone();
    registerRemoteFunctions();
    if (isForeignCopy())
        setupForeignCopy();
    else
        setupOwningCopy();
    // A foreign copy starts open whatever its entry said; its next update reads the flag again.
    setState(SESSION_OPEN);
}

void SessionImpl::registerRemoteFunctions()
{
    // Whoever takes part may log within his rate, and start or stop presenting for himself;
    // only the owner's process may do so for another, hand out access, take control or end the
    // session. The emergency stop belongs to the presenter, whose process may call it for
    // himself (as may the owner's).
    const CallerGuard ownerOnly = ownerProcessGuard();
    registerFunction("close", &SessionImpl::close, ownerOnly);
    registerFunction("startPresentScreen", &SessionImpl::startPresentScreenOfCaller, presentCallerGuard());
    registerFunction("stopPresentScreen", &SessionImpl::stopPresentScreenOfCaller, presentCallerGuard());
    registerFunction("startControlingPresenter", &SessionImpl::startControlingPresenter, ownerOnly);
    registerFunction("stopControlingPresenter", &SessionImpl::stopControlingPresenter, ownerOnly);
    registerFunction("logToSession", &SessionImpl::logToSessionOfCaller, logCallerGuard());
    registerFunction("grantAccess", &SessionImpl::grantAccess, ownerOnly);
    registerFunction("revokeAccess", &SessionImpl::revokeAccess, ownerOnly);
    registerFunction("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStopOfCaller,
                     emergencyStopCallerGuard());
}

void SessionImpl::setupForeignCopy()
{
    if (objectRepository()) {
        objectRepository()->findInquiryByIdentity(
            mInquiryIdentity, bindExchangeAndSubscribeDO(&mInquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged),
            bindClearAndUnsubscribeDO(&mInquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged));
        mLogEventHub = objectRepository()->instance<LogEventService>();
    }
    // Events of the other parts of this process reach the owner's log through this copy, while
    // a user of this process takes part in the session.
    if (mLogEventHub)
        mLogEventHub->logEvent().connect(this, &SessionImpl::onLogEvent, hx::threading::currentThreadInfo());
    // Only the owner's process of the running case's session may command this process's
    // OS-session resource, and only while a user here presents in it; the guard asks that
    // session at each call, so every copy may put it on.
    installResourceCommandGuard();
}

void SessionImpl::onInquiryOfForeignSessionChanged()
{
    notifyChange();
}

void SessionImpl::setupOwningCopy()
{
    if (mCreationTime.empty())
        mCreationTime = serverTimeOf(rpcService());
    if (objectRepository())
        mRemoteAccess = objectRepository()->instanceOfCurrentResource(SmartPtr<Session>(this), mSupporter);
    mLogPaths.reset(new LogPaths(mConfiguration->sessionLogPath, SmartPtr<Session>(this)));
    setupSessionLogging();
    setupSessionPswd();
    createAccessControlService();
    forceInitialViewPolicy();
    overtakeDefaultSessionPolicies();
    setupRecorder();
    followServerConnection();
    if (mInquiry) {
        mInquiry->getChangeEvent().connect(this, &SessionImpl::onInquiryOfLocalSessionChanged,
                                           hx::threading::currentThreadInfo());
        // The reaction runs once for the membership the case has now, on a later turn.
        mInquiry->notifyChange();
    }
}

void SessionImpl::setupSessionLogging()
{
    configureSessionCommentsBase();
    configureStartSessionComments();
    getChangeEvent().connect(this, &SessionImpl::onSessionChanged, hx::threading::currentThreadInfo());
    mLogPaths->createLogDirectory();
    if (objectRepository())
        mSessionLogWriter = objectRepository()->createLocalSingleton<ChatToFileService>(
            mLogPaths, ChatToFileService::Chats(mInquiryChat, mSessionChat), SmartPtr<Session>(this), mSessionOwner);
    logUserEvent(mSessionOwner, LOG_SESSION_START);
    handleInvisibleSessionStartComments();
}

void SessionImpl::setupSessionPswd()
{
    if (mConfiguration->useSessionPassword)
        generatePassword();
    else
        sessionPassword(std::string());
}

void SessionImpl::createAccessControlService()
{
    if (!objectRepository())
        return;
    const std::string name = AccessControlService::type() + "~" + Identity(mSessionNameIdentity).name();
    mAccessControl =
        objectRepository()->createLocal_w_Name<AccessControlService>(name, mSupporter, mInquiry, mConfiguration);
}

void SessionImpl::overtakeDefaultSessionPolicies()
{
    if (mInquiry) {
        mInquiry->setComputerIoDevicePolicyOfShowingUser(ComputerIODevicesPolicy(mConfiguration->ioDevicePolicy));
        mInquiry->setSessionEndPolicyOfShowingUser(PostSessionBehaviorPolicy(mConfiguration->sessionEndPolicy));
    }
    if (!mConfiguration->askForSupportPermissionByGuest && mAccessControl)
        mAccessControl->grantAccessToEverybody();
}

// The published entry --------------------------------------------------------------------------

void SessionImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Session");
    (mSessionOwner ? *mSessionOwner : OwnerOfInquiryDescription()).serialize(message);
    message.WriteString(mTaxameterIdentity);
    message.WriteString(mSessionChatIdentity);
    message.WriteBool(static_cast<bool>(mPresenter));
    if (mPresenter)
        mPresenter->serialize(message);
    message.WriteBool(static_cast<bool>(mControler));
    if (mControler)
        mControler->serialize(message);
    message.WriteBool(isOpen());
    message.WriteBool(mRecording);
    message.WriteBool(mRecordingPaused);
    mCreationTime.serialize(message);
    message.WriteString(mInquiryIdentity);
    mEndSplashScreen.serialize(message);
    mConfiguration->serialize(message);
    message.WriteString(mSessionNameIdentity);
}

namespace {

// A participant record behind its presence flag; empty when the flag is false.
SmartPtr<LastingUserDescription> readPresentDescription(sl::Message& message)
{
    bool present = false;
    message.ReadBool(present);
    if (!present)
        return {};
    SmartPtr<LastingUserDescription> description(new LastingUserDescription);
    description->deserialize(message);
    return description;
}

std::string readText(sl::Message& message)
{
    std::string text;
    message.ReadString(text);
    return text;
}

bool readFlag(sl::Message& message)
{
    bool flag = false;
    message.ReadBool(flag);
    return flag;
}

} // namespace

// The fields of a published entry, read whole before any of them is taken over.
struct SessionImpl::Entry {
    SmartPtr<OwnerOfInquiryDescription> owner{new OwnerOfInquiryDescription};
    std::string taxameter;
    std::string chat;
    Description presenter;
    Description controler;
    bool open = false;
    bool recording = false;
    bool recordingPaused = false;
    DateTime created;
    std::string inquiry;
    SplashScreenUrlValue endSplashScreen;
    SmartPtr<RemoteAccessConfigurationValue> configuration = RemoteAccessConfigurationValue::createWithDefaults();
    bool configurationRead = false;
    bool hasName = false;
    std::string name;

    void read(sl::Message& message, const melko::VersionInfo& version)
    {
        sl::Message::ReadComplexType complex(message);
        owner->deserialize(message);
        taxameter = readText(message);
        chat = readText(message);
        presenter = readPresentDescription(message);
        controler = readPresentDescription(message);
        open = readFlag(message);
        recording = readFlag(message);
        recordingPaused = readFlag(message);
        created.deserialize(message);
        inquiry = readText(message);
        endSplashScreen.deserialize(message);
        configurationRead = configuration->deserialize(message);
        hasName = versionReaches(version, "1.1");
        if (hasName)
            name = readText(message);
    }
};

void SessionImpl::deserialize(sl::Message& message, const melko::VersionInfo& version)
{
    Entry entry;
    try {
        entry.read(message, version);
    } catch (const std::exception&) {
        // Only whole entries count: one that breaks off leaves the copy as it was.
        return;
    }
    mSessionOwner = entry.owner;
    mTaxameterIdentity = entry.taxameter;
    mSessionChatIdentity = ChatIdentity(entry.chat);
    mPresenter = entry.presenter;
    mControler = entry.controler;
    mRecording = entry.recording;
    mRecordingPaused = entry.recordingPaused;
    mCreationTime = entry.created;
    mInquiryIdentity = InquiryIdentity(entry.inquiry);
    mEndSplashScreen = entry.endSplashScreen;
    if (entry.configurationRead)
        mConfiguration = entry.configuration;
    if (entry.hasName)
        mSessionNameIdentity = SessionNameIdentity(entry.name);
    setState(entry.open ? SESSION_OPEN : SESSION_CLOSED);
    notifyChange();
}

// Accessors ---------------------------------------------------------------------------------------

bool SessionImpl::isOpen() const
{
    return mState == SESSION_OPEN;
}

bool SessionImpl::isLocalCreatedSession() const
{
    return !isForeignCopy();
}

bool SessionImpl::isOpenAndInSync() const
{
    return isOpen() && (stateWord() & cInSync) == cInSync;
}

UserIdentity SessionImpl::currentPresentingParticipantIdentity() const
{
    return getIdentity(mPresenter);
}

UserIdentity SessionImpl::currentControlingParticipantIdentity() const
{
    return getIdentity(mControler);
}

std::string SessionImpl::creationTimeAsString() const
{
    return mCreationTime.ToSimpleTimeString(true);
}

int64_t SessionImpl::durationSec() const
{
    if (mTaxameter && mTaxameter->elapsedSeconds() != 0)
        return mTaxameter->elapsedSeconds();
    // The creation time is a server time, taken here or by another client from its estimate of
    // the server's clock; this computer's own clock may be minutes off it.
    return std::max<int64_t>(0, serverTimeOf(rpcService()).differenceInSeconds(mCreationTime));
}

std::string SessionImpl::sessionPassword() const
{
    return mInquiry ? mInquiry->password() : std::string();
}

void SessionImpl::sessionPassword(const std::string& password)
{
    if (mInquiry)
        mInquiry->password(password);
}

void SessionImpl::generatePassword()
{
    sessionPassword(std::createUID(cPasswordPattern));
}

void SessionImpl::taxameterIdentity(const std::string& identity)
{
    if (identity == mTaxameterIdentity)
        return;
    mTaxameterIdentity = identity;
    notifyChange();
}

bool SessionImpl::startedAsRemoteAccess() const
{
    return mConfiguration->startKind == 0;
}

bool SessionImpl::startedAsPresentation() const
{
    return mConfiguration->startKind == 1;
}

std::string SessionImpl::logFilePath() const
{
    return mLogPaths ? mLogPaths->sysinfoFile().GetCanonicalPath() : std::string();
}

bool SessionImpl::hasToMinimizeRH_Module() const
{
    return mConfiguration->minimizeRH_ModuleAtEnterSession;
}

bool SessionImpl::hasToMinimizeAdHocModule() const
{
    return mConfiguration && mConfiguration->minimizeClientModuleAtEnterSession;
}

void SessionImpl::setComputerIdentityToApplyComputerIoDevicePolicy(ComputerIODevicesPolicy policy)
{
    if (mInquiry)
        mInquiry->setComputerIoDevicePolicyOfShowingUser(policy);
}

void SessionImpl::setComputerIdentityToApplySessionEndPolicy(PostSessionBehaviorPolicy policy)
{
    if (mInquiry)
        mInquiry->setSessionEndPolicyOfShowingUser(policy);
}

SmartPtr<TaskList> SessionImpl::tasks() const
{
    return objectRepository() ? objectRepository()->instance<TaskList>() : SmartPtr<TaskList>();
}

void SessionImpl::setState(SessionState state)
{
    if (state == mState)
        return;
    mState = state;
    notifyChange();
}

void SessionImpl::notifySuccess(const ResultCallback& result)
{
    if (!result.empty())
        result("[]");
}

void SessionImpl::notifyFailure(const FailureCallback& failure, hx::ErrorID error)
{
    if (!failure.empty())
        failure(error);
}

// Shutdown ----------------------------------------------------------------------------------------

void SessionImpl::hibernateSession()
{
    finallyStopRecorderAndWait();
}

void SessionImpl::finallyStopRecorderAndWait()
{
    // Queued calls keep running while waiting, so the recorder's own answers can end the wait;
    // a shutdown among them takes the session's recorder away, hence the wait's own reference.
    const SmartPtr<RecorderEntity> recorder = mRecorder;
    if (!recorder)
        return;
    recorder->finallyStop();
    const uint64_t start = hx::time::time_ms();
    while (!recorder->isStopped() && !shutdownBegun() && hx::time::time_ms() - start < cRecorderStopWaitMs)
        hx::performSleepEx(1);
}

void SessionImpl::onShutdownBegin()
{
    disconnect_all();
    if (isOpen())
        finallyStopRecorderAndWait();
    mSessionLogWriter.reset();
    mLogEventWriter.reset();
    mAccessControl.reset();
    mRecorder.reset();
    mRemoteAccess.reset();
    if (objectRepository())
        objectRepository()->cleanUpCaches();
    Session::onShutdownBegin();
    disconnect_all();
}

} // namespace application::dm
