#include "service/private/CompanyAccountFactory.h"

#include "auth/CompanyProperties.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"
#include "tools/RandomPatterns.h"

namespace application::service {

namespace {

const char* const cNamePattern = "~~~~~~~~~~";
const char* const cLockCodePattern = "~~~~~~~~~~~~~~~~";

// A repository answer as a typed answer of the factory; an object of another class fails.
template <class T>
CompanyAccountFactory::Found typed(const boost::function<void(const SmartPtr<T>&)>& found,
                                   const CompanyAccountFactory::Failure& failure)
{
    return [found, failure](const SmartPtr<dm::DomainObject>& object) {
        SmartPtr<T> typedObject(dynamic_cast<T*>(object.get()));
        if (!typedObject)
            return failure(hx::sl_WrongType);
        found(typedObject);
    };
}

} // namespace

SmartPtr<CompanyAccountFactory> CompanyAccountFactory::create(DO_Repository* objects, ::service::ServiceRepository*)
{
    return SmartPtr<CompanyAccountFactory>(new CompanyAccountFactory(objects));
}

CompanyAccountFactory::CompanyAccountFactory(DO_Repository* objects)
    : mObjects(objects), mNameSource(&CompanyAccountFactory::generateCompanyAccountName)
{
    mObjects->shutdownEvent.connect(this, &CompanyAccountFactory::shutdown, hx::threading::currentThreadInfo());
    mObjects->changedConnectionEvent().connect(this, &CompanyAccountFactory::onConnectionChanged,
                                               hx::threading::currentThreadInfo());
}

CompanyAccountFactory::~CompanyAccountFactory()
{
    disconnect_all();
}

void CompanyAccountFactory::findOrCreateForLocalAdmin(const SmartPtr<dm::AccountPrivileges>&,
                                                      const dm::CompanyAccountIdentity& identity,
                                                      const Found& onSuccess, const Failure& onFailure)
{
    if (!isLoggedIn())
        return onFailure(hx::sl_SessionNotAuthenticated);
    mCompanyProperties.reset();
    start(identity, onSuccess, onFailure, true);
}

void CompanyAccountFactory::findOrCreateForTeamAdmin(const SmartPtr<dm::AccountPrivileges>&,
                                                     const SmartPtr<::service::CompanyProperties>& companyProperties,
                                                     const dm::CompanyAccountIdentity& identity,
                                                     const Found& onSuccess, const Failure& onFailure)
{
    if (!isLoggedIn())
        return onFailure(hx::sl_SessionNotAuthenticated);
    mCompanyProperties = companyProperties;
    start(identity, onSuccess, onFailure, true);
}

void CompanyAccountFactory::findWithCompanyProperties(const dm::CompanyAccountIdentity& identity,
                                                      const Found& onSuccess, const Failure& onFailure)
{
    start(identity, onSuccess, onFailure, false);
}

dm::CompanyAccountSettingsIdentity CompanyAccountFactory::companySettingsId() const
{
    return dm::CompanyAccountSettingsIdentity::ofCompanyAccount(mCompanyAccountIdentity);
}

std::string CompanyAccountFactory::generateCompanyAccountName()
{
    return std::createUniqueNumber(cNamePattern);
}

bool CompanyAccountFactory::isLoggedIn()
{
    const SmartPtr<dm::Authentication> authentication = mObjects->instance<dm::Authentication>();
    return authentication && authentication->isLoggedIn();
}

void CompanyAccountFactory::start(const dm::CompanyAccountIdentity& identity, const Found& onSuccess,
                                  const Failure& onFailure, bool createMissingSettings)
{
    mOnSuccess = onSuccess;
    mOnFailure = onFailure;
    mCompanyAccountIdentity = identity;
    mSelf = SmartPtr<CompanyAccountFactory>(this);
    findSettings(createMissingSettings);
}

void CompanyAccountFactory::findSettings(bool createMissingSettings)
{
    const Failure missing = createMissingSettings
                                ? threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountSettingsError)
                                : threadAffineCall(this, &CompanyAccountFactory::ignoreMissingCompanyAccountSettings);
    mObjects->findOnServer(companySettingsId(),
                           typed(threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountSettingsFound),
                                 threadAffineCall(this, &CompanyAccountFactory::onFailure)),
                           missing);
}

void CompanyAccountFactory::onCompanyAccountSettingsError(hx::ErrorID)
{
    mObjects->serverObjects()->create(
        dm::CompanyAccountSettings::type(), dm::Identity(mCompanyAccountIdentity).name(), std::string(),
        typed(threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountSettingsFound),
              threadAffineCall(this, &CompanyAccountFactory::onFailure)),
        threadAffineCall(this, &CompanyAccountFactory::onFailure));
}

// Only a missing record means the company has no settings. Any other failure says nothing of
// the record: an account handed out without its settings would read every setting's fallback
// (a remote host set up from it would take none of the company's defaults). A store that timed
// the settings out, or sent a record it could not read, may answer a moment later; any other
// failure ends the find, so that the caller shows its error or asks again.
void CompanyAccountFactory::ignoreMissingCompanyAccountSettings(hx::ErrorID error)
{
    if (ServerDO_Repository::answersMissing(error))
        return onCompanyAccountSettingsFound({});
    if (!storeMayAnswerLater(error) || mSettingsRetries == cMaxSettingsRetries)
        return onFailure(error);
    ++mSettingsRetries;
    mSettingsUnanswered = error;
    mSettingsRetry.arm(threadAffineCall(this, &CompanyAccountFactory::retrySettings));
}

void CompanyAccountFactory::retrySettings()
{
    mSettingsRetry.fired();
    mSettingsUnanswered = hx::NoError;
    findSettings(false);
}

// The retry was for the connection that changed; the caller asks again over the new one.
void CompanyAccountFactory::onConnectionChanged()
{
    if (mSettingsUnanswered == hx::NoError)
        return;
    mSettingsRetry.stop();
    onFailure(mSettingsUnanswered);
}

void CompanyAccountFactory::onCompanyAccountSettingsFound(const SmartPtr<dm::CompanyAccountSettings>& settings)
{
    mCompanySettings = settings;
    mObjects->findOnServer(dm::Identity(mCompanyAccountIdentity),
                           typed(threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountFound),
                                 threadAffineCall(this, &CompanyAccountFactory::onFailure)),
                           threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountError));
}

void CompanyAccountFactory::onCompanyAccountFound(const SmartPtr<dm::CompanyAccount>& account)
{
    account->set(mCompanySettings);
    setCompanyPropertiesIfTeamSupporter(account);
    report(account);
}

void CompanyAccountFactory::setCompanyPropertiesIfTeamSupporter(const SmartPtr<dm::CompanyAccount>& account) const
{
    if (mCompanyProperties)
        account->set(mCompanyProperties);
}

void CompanyAccountFactory::onCompanyAccountError(hx::ErrorID error)
{
    // Any failure but a missing record (a lost connection among them) says nothing about the
    // record, and creating the account over one that exists would point it at a new name record.
    if (!ServerDO_Repository::answersMissing(error))
        return onFailure(error);
    mNameAttempts = 0;
    tryCreateCompanyAccountName(mNameSource());
}

void CompanyAccountFactory::tryCreateCompanyAccountName(const std::string& name)
{
    ++mNameAttempts;
    const dm::CompanyAccountIdentity account(mCompanyAccountIdentity);
    const boost::function<void(const SmartPtr<dm::CompanyAccountName>&)> configure =
        [account](const SmartPtr<dm::CompanyAccountName>& record) { record->set(account); };
    mObjects->serverObjects()->create<dm::CompanyAccountName>(
        name, std::createUID(cLockCodePattern), configure,
        typed(threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountNameCreated),
              threadAffineCall(this, &CompanyAccountFactory::onFailure)),
        threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountNameError));
}

void CompanyAccountFactory::onCompanyAccountNameError(hx::ErrorID error)
{
    // Mostly a number in use; a creation that keeps failing for another reason ends here.
    if (mNameAttempts >= cMaxNameAttempts)
        return onFailure(error);
    tryCreateCompanyAccountName(mNameSource());
}

void CompanyAccountFactory::onCompanyAccountNameCreated(const SmartPtr<dm::CompanyAccountName>& nameRecord)
{
    createCollections(nameRecord);
}

void CompanyAccountFactory::createCollections(const SmartPtr<dm::CompanyAccountName>& nameRecord)
{
    const auto allFound = threadAffineCall(this, &CompanyAccountFactory::onAllObjsFound);
    const SmartPtr<dm::SyncDO_Callbacks> joiner(new dm::SyncDO_Callbacks(
        [allFound, nameRecord] { allFound(nameRecord); }, threadAffineCall(this, &CompanyAccountFactory::onFailure)));
    createCollection<dm::Inquiries>(joiner);
    createCollection<dm::AssignedComputers>(joiner);
    createCollection<dm::InquiriesArchive>(joiner);
}

// Made by the class of its type word, so the record carries what that class writes on
// creation; a program without the class gets no account rather than a record nobody can read.
template <class T> void CompanyAccountFactory::createCollection(const SmartPtr<dm::SyncDO_Callbacks>& joiner)
{
    const Found counted = joiner->bindSuccess(Found());
    const Failure failed = joiner->bindError();
    const boost::function<void(const SmartPtr<T>&)> made = [counted](const SmartPtr<T>& collection) {
        counted(collection);
    };
    mObjects->serverObjects()->create<T>(dm::Identity(mCompanyAccountIdentity).name(), std::string(),
                                         typed(made, failed), failed);
}

void CompanyAccountFactory::onAllObjsFound(const SmartPtr<dm::CompanyAccountName>& nameRecord)
{
    const dm::CompanyAccountNameIdentity name(nameRecord->getIdentity());
    const SmartPtr<::service::CompanyProperties> properties = mCompanyProperties;
    const SmartPtr<dm::CompanyAccountSettings> settings = mCompanySettings;
    const boost::function<void(const SmartPtr<dm::CompanyAccount>&)> configure =
        [name, properties, settings](const SmartPtr<dm::CompanyAccount>& account) {
            account->set(name);
            account->set(properties);
            account->set(settings);
        };
    mObjects->serverObjects()->create<dm::CompanyAccount>(
        dm::Identity(mCompanyAccountIdentity).name(), std::string(), configure,
        typed(threadAffineCall(this, &CompanyAccountFactory::onCompanyAccountCreated),
              threadAffineCall(this, &CompanyAccountFactory::onFailure)),
        threadAffineCall(this, &CompanyAccountFactory::onFailure));
}

void CompanyAccountFactory::onCompanyAccountCreated(const SmartPtr<dm::CompanyAccount>& account)
{
    report(account);
}

void CompanyAccountFactory::report(const SmartPtr<dm::CompanyAccount>& account)
{
    const Found success = mOnSuccess;
    const SmartPtr<CompanyAccountFactory> keep = release();
    success(account);
}

void CompanyAccountFactory::onFailure(hx::ErrorID error)
{
    hx::merge(&mLastError, error);
    const Failure failure = mOnFailure;
    const hx::ErrorID reported = mLastError;
    const SmartPtr<CompanyAccountFactory> keep = release();
    failure(reported);
}

void CompanyAccountFactory::shutdown()
{
    const SmartPtr<CompanyAccountFactory> keep = release();
}

SmartPtr<CompanyAccountFactory> CompanyAccountFactory::release()
{
    disconnect_all();
    mSettingsRetry.stop();
    mOnSuccess.clear();
    mOnFailure.clear();
    return std::move(mSelf);
}

} // namespace application::service
