#include "domainmodel/computer/impl/LocalComputerImpl.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/impl/LocalComputerCasePoliciesImpl.h"
#include "domainmodel/computer/impl/UserEntryCleanup.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/values/ProductRole.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "service/private/ComputerFactory.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {
constexpr uint32_t cConsoleDesktop = 1;
constexpr uint32_t cUserDesktop = 2;
} // namespace

LocalComputerImpl::LocalComputerImpl() = default;

LocalComputerImpl::~LocalComputerImpl()
{
    disconnect_all();
}

void LocalComputerImpl::set(std::unique_ptr<LocalComputerCasePolicies> policies)
{
    mPolicies = std::move(policies);
}

void LocalComputerImpl::onCreationDone()
{
    DomainObject::onCreationDone();
    const auto home = hx::threading::currentThreadInfo();
    if (objectRepository()) {
        objectRepository()->changedConnectionEvent().connect(this, &LocalComputerImpl::onNetworkConnectionChanged);
        onNetworkConnectionChanged();
    }
    const SmartPtr<Configuration> configuration =
        objectRepository() ? objectRepository()->instance<Configuration>() : SmartPtr<Configuration>();
    if (configuration) {
        configuration->getChangeEvent().connect(this, &LocalComputerImpl::onPswdsShouldBeSynced, home);
        configuration->notifyChange();
    }
    // One posted emission reaches both the password copy and the user update.
    getChangeEvent().connect(this, &LocalComputerImpl::onPswdsShouldBeSynced, home);
    notifyChange();
    onPswdsShouldBeSynced();
    getChangeEvent().connect(this, &LocalComputerImpl::updateUser, home);
    notifyChange();
    startTimers();
    // Without a half set in before, the computer follows its case with its own repositories.
    if (!mPolicies)
        mPolicies = LocalComputerCasePoliciesImpl::createFor(*this);
    mPolicies->configureLogging();
    exchangeAndSubscribeDO(configuration, &mConfiguration, this, &LocalComputerImpl::onConfigurationChanged);
    createInquiryWatcher();
}

void LocalComputerImpl::onShutdownBegin()
{
    mUserTimer.stopTimer();
    mCleanupTimer.stopTimer();
    disconnect_all();
    // The watcher holds this computer until it goes: let it go, or neither ever would.
    mInquiry.reset();
    DomainObject::onShutdownBegin();
}

void LocalComputerImpl::startTimers()
{
    const auto home = hx::threading::currentThreadInfo();
    mUserTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &LocalComputerImpl::onTimer), home),
                     cUserPeriodMs, "LocalComputer users");
    mCleanupTimer.start(
        hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &LocalComputerImpl::onPeriodicCleanupUsers), home),
        cCleanupPeriodMs, "LocalComputer clean-up");
}

void LocalComputerImpl::createInquiryWatcher()
{
    if (!objectRepository())
        return;
    mInquiry = objectRepository()->createLocalSingleton<LocalComputerInquiry>(SmartPtr<LocalComputer>(this));
    if (!mInquiry)
        return;
    objectRepository()->localRepository().add(mInquiry);
    mInquiry->getChangeEvent().connect(this, &LocalComputerImpl::onInquiriesChanged,
                                       hx::threading::currentThreadInfo());
    mInquiry->notifyChange();
}

std::string LocalComputerImpl::displayName() const
{
    return mComputer ? Identity(mComputer->getIdentity()).name() : std::string();
}

bool LocalComputerImpl::hasActiveFileTransfers() const
{
    return mPolicies && mPolicies->hasActiveFileTransfers();
}

bool LocalComputerImpl::isAdHocSessionForbidden() const
{
    return mComputer && localIsRemoteHost() && mComputer->isAdHocSessionForbidden();
}

std::string LocalComputerImpl::validDisplayName() const
{
    if (mLoggedOnUser)
        return mLoggedOnUser->displayName();
    if (mConsoleUser)
        return mConsoleUser->displayName();
    return " - ";
}

bool LocalComputerImpl::localIsRemoteHost() const
{
    const SmartPtr<ProductRole> role = objectRepository() ? objectRepository()->instance<ProductRole>() : nullptr;
    return role && role->role() == melko::remoteHost;
}

SmartPtr<::service::OS_AbstractionService> LocalComputerImpl::osAbstraction() const
{
    return serviceRepository() ? serviceRepository()->instance<::service::OS_AbstractionService>() : nullptr;
}

bool LocalComputerImpl::hasLoggedOnUser() const
{
    const auto os = osAbstraction();
    return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & cUserDesktop) != 0;
}

bool LocalComputerImpl::withinConsoleSession() const
{
    const auto os = osAbstraction();
    if (!os)
        return false;
    const uint32_t session = os->currentProcessWindowsSessionId();
    return session == os->currentConsoleWindowsSessionId() && (os->activeDesktopsOf(session) & cConsoleDesktop) != 0;
}

bool LocalComputerImpl::userIsSignedOn(const std::string& userIdentity) const
{
    if (!mComputer)
        return false;
    for (const auto& signedOn : mComputer->allUsersIdentities())
        if (signedOn == userIdentity)
            return true;
    return false;
}

void LocalComputerImpl::onNetworkConnectionChanged()
{
    // A changed connection ends the transfers over the old one; a computer still asking for its
    // record has had none.
    if (!lookUpRecord() && mPolicies)
        mPolicies->resetActiveFileTransfers();
}

bool LocalComputerImpl::lookUpRecord()
{
    const bool connected = objectRepository() && objectRepository()->isConnectedToServer();
    if (mComputer || !connected)
        return false;
    // One lookup at a time: two factories at once could create two records.
    if (mLookupPending)
        return true;
    const auto factory = objectRepository()->instance<service::ComputerFactory>();
    if (!factory)
        return true;
    mLookupPending = true;
    factory->createOrFindComputer(service::threadAffineCall(this, &LocalComputerImpl::onComputerFound),
                                  service::threadAffineCall(this, &LocalComputerImpl::onOpenComputerFailed));
    return true;
}

void LocalComputerImpl::onComputerFound(const SmartPtr<DomainObject>& found)
{
    mLookupPending = false;
    const SmartPtr<Computer> record(dynamic_cast<Computer*>(found.get()));
    if (!record) {
        onOpenComputerFailed(hx::hx_WrongParameter);
        return;
    }
    // The record is never looked for again: a retry still armed has nothing left to do.
    mLookupRetry.reset();
    if (record != mComputer) {
        mComputer = record;
        notifyChange();
    }
    UserEntryCleanup::run(*mComputer);
}

void LocalComputerImpl::onOpenComputerFailed(hx::ErrorID error)
{
    mLookupPending = false;
    hx::FullLog(hx::LogError) << "stop retryAproveComputerName due to: " << error;
    // A new connection starts a lookup of its own; a store that timed the lookup out over this
    // one, or answered it with a record it could not read, may answer it a moment later, and
    // nothing else would ask again.
    if (service::storeMayAnswerLater(error) && mLookupRetry)
        mLookupRetry->arm(service::threadAffineCall(this, &LocalComputerImpl::retryLookup));
}

void LocalComputerImpl::retryLookup()
{
    // A retry that fired as the record was found still comes, with the record there.
    if (!mLookupRetry)
        return;
    mLookupRetry->fired();
    lookUpRecord();
}

void LocalComputerImpl::onPswdsShouldBeSynced()
{
    const SmartPtr<Configuration> configuration =
        objectRepository() ? objectRepository()->instance<Configuration>() : SmartPtr<Configuration>();
    if (!mComputer || !configuration)
        return;
    // Copied as stored: peers verify passwords against these pairs.
    mComputer->computerAccessPassword(configuration->getComputerAccessPassword());
    mComputer->settingsAccessPassword(configuration->getSettingsAccessPassword());
}

void LocalComputerImpl::onConfigurationChanged()
{
    if (!mComputer || !mConfiguration)
        return;
    mComputer->setRemoteAccessPolicy(mConfiguration->getAllowRemoteAccess() ? Computer::RemoteAccessAllowed
                                                                            : Computer::RemoteAccessForbidden);
}

void LocalComputerImpl::onInquiriesChanged()
{
    if (mPolicies)
        mPolicies->onInquiriesChanged();
}

void LocalComputerImpl::onTimer()
{
    updateUser();
    if (mPolicies)
        mPolicies->checkSessionEndDeadline();
}

void LocalComputerImpl::onPeriodicCleanupUsers()
{
    if (mComputer)
        UserEntryCleanup::run(*mComputer);
}

void LocalComputerImpl::updateUser()
{
    updateLoggedOnUser();
    updateConsoleOnUser();
}

void LocalComputerImpl::updateLoggedOnUser()
{
    if (mComputer)
        updateSignedOn(hasLoggedOnUser(), &mLoggedOnUser, &mLoggedOnUserObject, mComputer->computerIdentity());
}

void LocalComputerImpl::updateConsoleOnUser()
{
    if (mComputer)
        updateSignedOn(withinConsoleSession(), &mConsoleUser, &mConsoleUserObject, Identity(mComputer->getIdentity()));
}

template <class U>
void LocalComputerImpl::updateSignedOn(bool shown, SmartPtr<U>* signedOn, SmartPtr<U>* held, const Identity& computer)
{
    SmartPtr<U> user = *signedOn;
    if (shown) {
        if (!user) {
            if (!*held && objectRepository()) {
                *held = objectRepository()->createDistributed<U>();
                if (*held)
                    (*held)->computer(computer);
            }
            user = *held;
            if (user)
                mComputer->signOn(user);
        } else if (!userIsSignedOn(user->userIdentity())) {
            // The entry expired or was pruned.
            mComputer->signOn(user);
        }
    } else if (user) {
        mComputer->signOff(user);
        user.reset();
    }
    if (user != *signedOn) {
        *signedOn = user;
        notifyChange();
    }
}

void LocalComputerImpl::onHotKeyPressed(bool pressedDown)
{
    if (!mComputer)
        return;
    if (localIsRemoteHost() && mComputer->isHotKeyDeactivated())
        return;
    if (pressedDown)
        return;
    mHotKeyEvent();
}

} // namespace application::dm
