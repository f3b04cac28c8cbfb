#include "domainmodel/user/UserImpl.h"

#include "EnumNames.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/user/FileExistence.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"
#include "service/ExternalToolDeploy.h"
#include "transport/Url.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ExecuteService.h"
#include "startup/ProductInfo.h"
#include "startup/VersionInfo.h"
#include "threading/Posting.h"
#include "tools/StringTools.h"

#include <QFileInfo>
#include <QString>

#include <exception>
#include <sstream>

namespace application::dm {

namespace {

// The answer of a step that may come after the user began to shut down: it runs only while
// the user has not.
template <class F> auto whileRunning(UserImpl* user, F step)
{
    SmartPtr<UserImpl> self(user);
    return [self, step](auto&&... args) {
        if (!self->shutdownBegun())
            step(self, args...);
    };
}

bool versionAtLeast(const melko::VersionInfo& version, const char* minimum)
{
    return version.isAny() || !version.less(melko::VersionInfo::createMinVersion(minimum));
}

} // namespace

UserImpl::UserImpl() = default;

UserImpl::~UserImpl()
{
    mTimer.awaitLastCallAndStop();
}

void UserImpl::onCreationDone()
{
    User::onCreationDone();
    if (!isMyself())
        return;
    evaluateLevelableState();
    updateWindowsSessionProperties();
    mOs = melko::currentOS();
    if (const auto os = osApi())
        mHostName = os->hostName();
    mTimer.start(hx::delegate::makeFunctorBox([this] { onTimer(); }, hx::threading::currentThreadInfo()), 1000,
                 "UserImpl::onTimer", hx::time::LayerTimer::QUEUE_MIDDLE);
    mConfiguration = configuration();
    if (mConfiguration)
        mConfiguration->getChangeEvent().connect(this, &UserImpl::onConfigurationChanged,
                                                 hx::threading::currentThreadInfo());
    onConfigurationChanged();
}

void UserImpl::onShutdownBegin()
{
    disconnect_all();
    mTimer.awaitLastCallAndStop();
    mLocalInquiry.reset();
    mJoining.reset();
    User::onShutdownBegin();
}

SmartPtr<::service::OS_AbstractionService> UserImpl::osApi() const
{
    if (!serviceRepository())
        return {};
    return serviceRepository()->instance<::service::OS_AbstractionService>();
}

SmartPtr<Configuration> UserImpl::configuration() const
{
    if (!objectRepository())
        return {};
    return objectRepository()->instance<Configuration>();
}

// ---- the owner's refresh

void UserImpl::onTimer()
{
    updateUserLifeSign();
    updateWindowsSessionProperties();
}

bool UserImpl::hasActiveDesktop() const
{
    const auto os = osApi();
    return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & 3) != 0;
}

void UserImpl::updateUserLifeSign()
{
    const auto os = osApi();
    LifeSignOfUser main = life_sign::NoActiveDesktop;
    if (hasActiveDesktop())
        main = (os->inputDesktopOfCurrentSession() & 2) ? life_sign::AtInteractiveDesktop : life_sign::AtSecureDesktop;
    setMainLifeSign(main);
}

void UserImpl::updateWindowsSessionProperties()
{
    const auto os = osApi();
    if (!os)
        return;
    const uint32_t session = os->currentProcessWindowsSessionId();
    const bool console = os->currentConsoleWindowsSessionId() == session;
    if (session == mSessionId && console == mInConsole)
        return;
    mSessionId = session;
    mInConsole = console;
    notifyChange();
}

void UserImpl::evaluateLevelableState()
{
    const auto os = osApi();
    if (!os)
        return;
    UAC_Level_State state = Missing_Privileges;
    if (os->systemRightsAreActive())
        state = SystemRights_Active;
    else if (os->adminRightsAreActive())
        state = AdminRights_Active;
    else if (os->isAdminGroupMember())
        state = Levelable_by_Myself;
    if (state == mLevelable)
        return;
    mLevelable = state;
    notifyChange();
}

void UserImpl::onConfigurationChanged()
{
    const ComputerIdentity computer = configuredComputerIdentity();
    if (!computer.empty())
        computerUUID(UUID(computer.name()));
}

ComputerIdentity UserImpl::configuredComputerIdentity() const
{
    const auto config = configuration();
    return config ? config->getComputerIdentity() : ComputerIdentity();
}

std::string UserImpl::configuredUserAlias() const
{
    const auto config = configuration();
    return config ? config->getUserAlias() : std::string();
}

std::string UserImpl::configuredFileTransferTarget() const
{
    const auto config = configuration();
    return config ? config->getLocalFileTransferTarget() : std::string();
}

// ---- queries

std::string UserImpl::displayName() const
{
    if (!mAlias.empty())
        return mAlias;
    return logonName() + " (" + mHostName + ")";
}

std::string UserImpl::logonPath() const
{
    return Identity(mComputer).name() + "/" + logonName();
}

WindowsSessionResourceIdentity UserImpl::resourceIdentity() const
{
    if (!isMyself() || !objectRepository())
        return mResourceIdentity;
    const auto local = objectRepository()->instance<LocalWindowsSessionResource>();
    if (!local || !local->resource())
        return mResourceIdentity;
    return WindowsSessionResourceIdentity(local->resource()->getAddr());
}

bool UserImpl::isAlive() const
{
    return life_sign::mainEquals(mLifeSign, life_sign::AtInteractiveDesktop) ||
           life_sign::mainEquals(mLifeSign, life_sign::AtSecureDesktop);
}

bool UserImpl::canShowDialogs() const
{
    return life_sign::mainEquals(mLifeSign, life_sign::AtInteractiveDesktop);
}

LifeSignOfUser UserImpl::lifeSign() const
{
    return life_sign::withSyncState(mLifeSign, stateWord());
}

bool UserImpl::hasEnoughRightsToInstallRemoteHost() const
{
    return mOs != melko::osWin32 || mLevelable == AdminRights_Active;
}

bool UserImpl::isSameUser(const SmartPtr<User>& other) const
{
    if (!other)
        return false;
    if (other->computerIdentity() != mComputer)
        return false;
    if (other->isSupporter() != isSupporter())
        return false;
    const bool samePath = other->logonPath() == logonPath();
    const bool sameSession = other->windowsSessionId() == mSessionId;
    return isSupporter() ? (samePath && sameSession) : (samePath || sameSession);
}

// ---- setters

namespace {

template <class T> bool assignChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void UserImpl::alias(const std::string& text)
{
    if (assignChanged(mAlias, text))
        notifyChange();
}

void UserImpl::logonName(const std::string& text)
{
    if (assignChanged(mLogonName, text))
        notifyChange();
}

void UserImpl::computer(const Identity& identity)
{
    if (assignChanged(mComputer, ComputerIdentity(identity)))
        notifyChange();
}

void UserImpl::computerUUID(const UUID& uuid)
{
    if (assignChanged(mComputerUUID, uuid))
        notifyChange();
}

void UserImpl::intranetUUID(const UUID& uuid)
{
    if (assignChanged(mIntranetUUID, uuid))
        notifyChange();
}

void UserImpl::windowsSessionResource(const WindowsSessionResourceIdentity& identity)
{
    if (assignChanged(mResourceIdentity, identity))
        notifyChange();
}

void UserImpl::inquiryIdentity(const InquiryIdentity& identity)
{
    if (assignChanged(mInquiry, identity))
        notifyChange();
}

void UserImpl::currentLocalComputerInquiryState(LocalComputerInquiryState state)
{
    if (assignChanged(mState, state))
        notifyChange();
}

void UserImpl::setMainLifeSign(LifeSignOfUser main)
{
    if (assignChanged(mLifeSign, life_sign::withMain(mLifeSign, main)))
        notifyChange();
}

void UserImpl::setSubLifeSign(LifeSignOfUser flag)
{
    if (assignChanged(mLifeSign, mLifeSign | flag))
        notifyChange();
}

void UserImpl::bindLocalInquiries()
{
    mLocalInquiry = localComputerInquiry();
    if (!mLocalInquiry)
        return;
    mLocalInquiry->getChangeEvent().connect(this, &UserImpl::updateInquiryState, hx::threading::currentThreadInfo());
    mLocalInquiry->notifyChange();
}

SmartPtr<LocalComputerInquiry> UserImpl::localComputerInquiry() const
{
    // Only looked up: the local computer makes the users, so a process that has users has it,
    // and asking for it must not start a second one (with lookups and timers of its own).
    if (!objectRepository())
        return nullptr;
    const SmartPtr<LocalComputer> computer = ::dynamic_pointer_cast<LocalComputer>(
        objectRepository()->localRepository().find(LocalComputer::type()));
    return computer ? computer->localComputerInquiry() : nullptr;
}

void UserImpl::updateInquiryState()
{
    const auto current = mLocalInquiry ? mLocalInquiry->currentInquiry() : nullptr;
    // A join ends once this computer has taken the joined case as its own.
    if (mJoining && current && current->inquiry() && current->inquiry()->getIdentity() == mJoining->getIdentity() &&
        mLocalInquiry->withinActiveInquiry())
        mJoining.reset();
    const bool isParticipant = current && mLocalInquiry->myselfWithinInquiry().get() == this;
    if (!isParticipant) {
        inquiryIdentity(InquiryIdentity());
        currentLocalComputerInquiryState(NoInquiry);
        return;
    }
    inquiryIdentity(current->identity());
    if (current->isNew())
        currentLocalComputerInquiryState(InquiryNew);
    else if (current->isAssigned())
        currentLocalComputerInquiryState(InquiryAssigned);
    else if (current->isFinished())
        currentLocalComputerInquiryState(InquiryFinished);
    else if (current->isErased())
        currentLocalComputerInquiryState(InquiryErased);
}

// ---- the record

void UserImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "User");
    message.WriteString(logonName());
    message.WriteString(mAlias);
    message.WriteString(mComputer);
    message.WriteString(resourceIdentity());
    message.WriteSignedInt(mLevelable);
    message.WriteString(mInquiry);
    message.WriteSignedInt(static_cast<int32_t>(mSessionId));
    message.WriteSignedInt(static_cast<int32_t>(mLifeSign));
    message.WriteString(mComputerUUID);
    message.WriteString(mIntranetUUID);
    message.WriteBool(mInConsole);
    std::ostringstream osName;
    osName << mOs;
    message.WriteString(osName.str());
    message.WriteString(mHostName);
    message.WriteSignedInt(mState);
}

void UserImpl::deserialize(sl::Message& message, const melko::VersionInfo& version)
{
    // Read into copies, so that a record that breaks off changes nothing.
    std::string logon = mLogonName, alias = mAlias, computer = mComputer, resource = mResourceIdentity;
    std::string inquiry = mInquiry, computerUuid = mComputerUUID, intranetUuid = mIntranetUUID, osName;
    std::string host = mHostName;
    int32_t levelable = mLevelable, session = static_cast<int32_t>(mSessionId);
    int32_t sign = static_cast<int32_t>(mLifeSign), state = mState;
    bool console = mInConsole;
    try {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(logon);
        message.ReadString(alias);
        message.ReadString(computer);
        message.ReadString(resource);
        message.ReadSignedInt(levelable);
        message.ReadString(inquiry);
        message.ReadSignedInt(session);
        message.ReadSignedInt(sign);
        message.ReadString(computerUuid);
        message.ReadString(intranetUuid);
        message.ReadBool(console);
        message.ReadString(osName);
        if (versionAtLeast(version, "1.2"))
            message.ReadString(host);
        if (versionAtLeast(version, "1.5"))
            message.ReadSignedInt(state);
    } catch (const std::exception& error) {
        hx::FullLog(hx::LogWarning) << "user record of " << getIdentity() << " not read: " << error.what();
        return;
    }
    mLogonName = logon;
    mAlias = alias;
    mComputer = ComputerIdentity(computer);
    mResourceIdentity = WindowsSessionResourceIdentity(resource);
    mLevelable = static_cast<UAC_Level_State>(levelable);
    mInquiry = InquiryIdentity(inquiry);
    mSessionId = static_cast<uint32_t>(session);
    mLifeSign = static_cast<LifeSignOfUser>(sign);
    mComputerUUID = UUID(computerUuid);
    mIntranetUUID = UUID(intranetUuid);
    mInConsole = console;
    std::istringstream readOs(osName);
    melko::_OS os = melko::osUnknown;
    mOs = (readOs >> os) ? os : melko::osUnknown;
    mHostName = host;
    mState = static_cast<LocalComputerInquiryState>(state);
}

// ---- answers

std::string UserImpl::emptyResult()
{
    return sl::JsonMessage().asCompactString();
}

void UserImpl::notifySuccess(const Success& success)
{
    if (success)
        success(emptyResult());
}

void UserImpl::notifyJoined(const Success& success)
{
    if (!success)
        return;
    sl::JsonMessage message;
    message.WriteString(std::string());
    success(message.asCompactString());
}

void UserImpl::fail(const Failure& failure, hx::ErrorID error)
{
    if (failure)
        failure(error);
}

void UserImpl::forewardUserAnswer(UserAnswer answer, const Success& success, const Failure& failure)
{
    switch (answer) {
    case Yes:
        notifySuccess(success);
        break;
    case TimedOut:
        fail(failure, hx::sl_TimeOut);
        break;
    case NotAskable:
        fail(failure, hx::sl_WrongState);
        break;
    default:
        fail(failure, hx::hx_UserCanceldAction);
        break;
    }
    fail(failure, hx::hx_CanceldSubscription);
}

void UserImpl::logEvent(LogID id)
{
    if (!objectRepository())
        return;
    if (const auto events = objectRepository()->instance<LogEventService>())
        events->logEvent()(LogEvent{id, {displayName()}});
}

// ---- joining and leaving support cases

void UserImpl::joinInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure)
{
    join(inquiry, false, success, failure);
}

void UserImpl::joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Success& success,
                                          const Failure& failure)
{
    join(inquiry, true, success, failure);
}

void UserImpl::join(const InquiryIdentity& inquiry, bool termsAccepted, const Success& success,
                    const Failure& failure)
{
    if (!objectRepository())
        return postFailure(failure, hx::melko_NotImplemented);
    objectRepository()->createInquiryRdModelProjection(
        inquiry,
        whileRunning(this, [termsAccepted, success, failure](const SmartPtr<UserImpl>& self,
                                                             const SmartPtr<DomainObject>& found) {
            self->onReadModelForJoin(::dynamic_pointer_cast<InquiryRdModelProjection>(found), termsAccepted,
                                     success, failure);
        }),
        [failure](hx::ErrorID error) { fail(failure, error); });
}

void UserImpl::onReadModelForJoin(const SmartPtr<InquiryRdModelProjection>& found, bool termsAccepted,
                                  const Success& success, const Failure& failure)
{
    if (!found || !found->inquiry())
        return fail(failure, hx::hx_DoesNotExists);
    const auto local = localComputerInquiry();
    const auto current = local && local->hasCurrentInquiry() ? local->currentInquiry() : nullptr;
    if (current && current->identity() == found->identity())
        return notifyJoined(success);
    if (current)
        leaveInquiry(current->identity(), Success(), Failure());
    logEvent(LOG_SESSION_PARTICIPANT_ADDED);
    if (termsAccepted)
        logEvent(LOG_SESSION_PARTICIPANT_ACCEPTED_AGB);
    attendCaseBeingJoined(found->inquiry(), [success] { notifyJoined(success); }, failure);
}

void UserImpl::attendCaseBeingJoined(const SmartPtr<Inquiry>& inquiry, const boost::function<void()>& done,
                                     const Failure& failure)
{
    if (!inquiry)
        return fail(failure, hx::hx_DoesNotExists);
    mJoining = inquiry;
    SmartPtr<UserImpl> self(this);
    inquiry->attendVeryFirstTime(SmartPtr<User>(this), done, [self, inquiry, failure](hx::ErrorID error) {
        if (self->mJoining == inquiry)
            self->mJoining.reset();
        fail(failure, error);
    });
}

void UserImpl::leaveInquiry(const InquiryIdentity& inquiry, const Success& success, const Failure& failure)
{
    if (!objectRepository())
        return postFailure(failure, hx::melko_NotImplemented);
    objectRepository()->createInquiryRdModelProjection(
        inquiry,
        whileRunning(this, [success, failure](const SmartPtr<UserImpl>& self, const SmartPtr<DomainObject>& found) {
            self->onReadModelForLeave(::dynamic_pointer_cast<InquiryRdModelProjection>(found), success, failure);
        }),
        [failure](hx::ErrorID error) { fail(failure, error); });
}

void UserImpl::onReadModelForLeave(const SmartPtr<InquiryRdModelProjection>& found, const Success& success,
                                   const Failure& failure)
{
    if (!found || !found->inquiry())
        return fail(failure, hx::hx_DoesNotExists);
    logEvent(found->isNew() ? LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE : LOG_SESSION_PARTICIPANT_LEFT);
    found->inquiry()->leaveByClientItself(
        SmartPtr<User>(this), [success] { notifySuccess(success); }, [failure](hx::ErrorID error) { fail(failure, error); });
}

// ---- file transfer: only a supporter moves files

void UserImpl::downloadFrom(const UserIdentity&, const SessionIdentity&, const Paths&, const Success&,
                            const Failure& failure)
{
    fail(failure, hx::melko_NotImplemented);
}

void UserImpl::downloadToDirectory(const UserIdentity&, const SessionIdentity&, const Paths&, const std::string&,
                                   bool, const Success&, const Failure& failure)
{
    fail(failure, hx::melko_NotImplemented);
}

void UserImpl::uploadTo(const UserIdentity&, const SessionIdentity&, const Paths&, const Success&,
                        const Failure& failure)
{
    fail(failure, hx::melko_NotImplemented);
}

void UserImpl::uploadToDirectory(const UserIdentity&, const SessionIdentity&, const Paths&, const std::string&, bool,
                                 const Success&, const Failure& failure)
{
    fail(failure, hx::melko_NotImplemented);
}

// ---- file checks

void UserImpl::checkForExistingFiles(const Paths& paths, const Success& success, const Failure&)
{
    answerFileChecks(paths, configuredFileTransferTarget(), false, success);
}

void UserImpl::checkForExistingFilesInTargetPath(const Paths& paths, const std::string& folder,
                                                 const Success& success, const Failure&)
{
    answerFileChecks(paths, folder.empty() ? configuredFileTransferTarget() : folder, true, success);
}

namespace {

// The name checkForExistingFiles tests: the last component, trimmed of separators.
std::string trimmedLastComponent(const std::string& shortened)
{
    return std::str_trim(hx::io::Path(shortened, false).back(), std::string("\\/"));
}

// The name checkForExistingFilesInTargetPath tests: the file name, or the last component
// with its trailing "/".
std::string fileNameOrLastComponent(const std::string& shortened)
{
    const QByteArray name =
        QFileInfo(QString::fromUtf8(shortened.data(), static_cast<int>(shortened.size()))).fileName().toUtf8();
    if (!name.isEmpty())
        return std::string(name.constData(), static_cast<size_t>(name.size()));
    return hx::io::Path(shortened, false).back();
}

} // namespace

void UserImpl::answerFileChecks(const Paths& paths, const std::string& folder, bool keepTrailingSeparator,
                                const Success& success)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    {
        sl::Message::WriteArray list(*message, true, "sl:array[FileExistence]");
        for (const std::string& requested : paths) {
            std::string shortened = requested;
            hx::io::Path::removeAsterixWildcardFromPathEnd(shortened);
            const std::string name =
                keepTrailingSeparator ? fileNameOrLastComponent(shortened) : trimmedLastComponent(shortened);
            const SmartPtr<FileExistence> value = FileExistence::create(requested, folder + name);
            // A name that leads out of the destination ("..", a link) is not inspected.
            if (FileExistence::staysInside(value->localPath, folder)) {
                value->exists = FileExistence::exisits(value->localPath);
                value->file = FileExistence::isFile(value->localPath);
            }
            value->serialize(*message);
        }
    }
    if (success)
        success(message->asCompactString());
}

// ---- updates, tools and root rights

void UserImpl::doYouKnowThisUserWithRootRights(const ::service::SystemAccount& account, const Success& success,
                                               const Failure& failure)
{
    const auto os = osApi();
    if (!os)
        return fail(failure, hx::melko_NotImplemented);
    os->userExistsWithRootRights(account, [success](const std::string& name, bool exists, bool rootRights) {
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->WriteString(name);
        message->WriteBool(exists);
        message->WriteBool(rootRights);
        if (success)
            success(message->asCompactString());
    });
}

void UserImpl::startUpdate(const Success& success, const Failure& failure)
{
    startUpdateRound(0, success, failure);
}

void UserImpl::startUpdateRound(int emptySearches, const Success& success, const Failure& failure)
{
    const auto updater =
        objectRepository() ? objectRepository()->instanceOfPeriodicUpdaterWithCurrentProperties() : nullptr;
    if (!updater)
        return fail(failure, hx::sl_WrongState);
    const SmartPtr<ProductVersion> product = objectRepository()->instanceOfProductVersion();
    const melko::VersionInfo running = product ? product->fullVersion() : melko::VersionInfo();
    for (const PeriodicUpdater::EntryPoint& entry : updater->getUpdates()) {
        // Never back to an older (or the same) version, nor to a setup of any version.
        if (!entry.version.isPrecise() || !running.less(entry.version))
            continue;
        notifySuccess(success);
        updater->installUpdatesAsAdminIfPossible(entry, "/S", PeriodicUpdater::Started());
        return;
    }
    if (emptySearches >= cMaxEmptyUpdateSearches)
        return fail(failure, hx::sl_WrongState);
    updater->searchNow(whileRunning(this, [emptySearches, success, failure](const SmartPtr<UserImpl>& self,
                                                                           hx::ErrorID error) {
        if (error != hx::melko_Success)
            return fail(failure, hx::sl_WrongState);
        self->startUpdateRound(emptySearches + 1, success, failure);
    }));
}

void UserImpl::obtainRootRights(const ::service::SystemAccount& account, uint32_t waitMs, const Success& success,
                                const Failure& failure)
{
    hx::FullLog(hx::LogProfile) << "[obtainRootRights] state: " << static_cast<uint32_t>(mObtainRootRightsState);
    if (mObtainRootRightsState == ObtainRootRightsRunning)
        return fail(failure, hx::hx_ServiceAlreadyRunning);
    // The system asks the person at this screen; a request for any other account is refused.
    if (!::service::ExecuteService::isLogonUser(account) && account.user != logonName())
        return fail(failure, hx::hx_AccessDenied);
    const auto execute = serviceRepository() ? serviceRepository()->instance<::service::ExecuteService>() : nullptr;
    if (!execute)
        return fail(failure, hx::melko_NotImplemented);
    mObtainRootRightsState = ObtainRootRightsRunning;
    const auto owner = hx::threading::currentThreadInfo();
    const auto result = whileRunning(this, [success, failure](const SmartPtr<UserImpl>& self, hx::ErrorID error) {
        self->onLevelAppStartResult(error, success, failure);
    });
    execute->obtainRootRightsForCurrentSession(::service::SystemAccount(), waitMs, [owner, result](hx::ErrorID error, long) {
        hx::threading::post2thread(owner, hx::delegate::makeFunctorBox([result, error] { result(error); }));
    });
}

void UserImpl::onLevelAppStartResult(hx::ErrorID error, const Success& success, const Failure& failure)
{
    hx::FullLog(hx::LogProfile) << "result: " << error;
    mObtainRootRightsState = ObtainRootRightsIdle;
    if (error != hx::NoError)
        return fail(failure, error);
    notifySuccess(success);
    fail(failure, hx::hx_CanceldSubscription);
}

void UserImpl::installTool(const std::string& name, const std::string& path, const std::string& url,
                           const Success& success, const Failure& failure)
{
    const auto deployer =
        serviceRepository() ? serviceRepository()->instance<::service::ExternalToolDeploy>() : nullptr;
    if (!deployer)
        return fail(failure, hx::melko_NotImplemented);
    if (!isToolSource(sl::Url(url)))
        return fail(failure, hx::hx_AccessDenied);
    // Only the product's own folder macros are expanded, never the environment.
    const std::string target = melko::ProductInfo::expandMelkoPath(path);
    ToolProgress progress;
    if (mToolProgressHook) {
        SmartPtr<UserImpl> self(this);
        progress = mToolProgressHook(name, [self, url] { self->cancelUpdate(url); });
    }
    // The end closes the progress either way: a download that fails part-way never reports its
    // total.
    deployer->updateApps(target, url,
                         [success, failure, progress](hx::ErrorID code) {
                             if (progress)
                                 progress(1, 1);
                             if (code != hx::melko_Success)
                                 return fail(failure, code);
                             notifySuccess(success);
                             fail(failure, hx::hx_CanceldSubscription);
                         },
                         progress);
}

bool UserImpl::isToolSource(const sl::Url& url) const
{
    const auto config = configuration();
    if (!config || url.getServer().empty())
        return false;
    for (const sl::Url& known : {config->getGlobalUpdateAddress(), config->getGlobalToolConfigAddress()})
        if (known.getServer() == url.getServer())
            return true;
    return false;
}

void UserImpl::cancelUpdate(const std::string& url)
{
    if (const auto deployer =
            serviceRepository() ? serviceRepository()->instance<::service::ExternalToolDeploy>() : nullptr)
        deployer->cancel(url);
}

} // namespace application::dm
