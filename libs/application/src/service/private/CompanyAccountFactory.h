#pragma once
// Finds a company account on the server, or creates its records there, and hands the account
// to its caller. A company account is six records: the account, its settings, its support-case
// list, its support-case archive and its assigned computers share the account's name part; the
// company-account name record, under ten random digits, points back to the account.
//
// The repository facade makes one factory per call with create() and drops its reference; the
// factory holds itself until it has answered. Three roads: for a local administrator and for a
// team administrator (both need a login, both create a missing settings record; the team's
// company properties are handed to the account), and a plain find from the account's identity
// (a missing settings record is passed over; one the store timed out or sent unreadably is
// asked for again after a pause that doubles while it keeps failing, up to a bound; the last
// failure, a connection change meanwhile, or any other failure of the settings fails the find). A missing account is created on every road.
// Exactly one callback answers, later, on the thread that made the factory; a missing login
// answers sl_SessionNotAuthenticated inside the call. Once the repository shuts down, neither
// callback is called. Writes no log lines.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountSettingsIdentity.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "time/RetryBackOff.h"

#include <boost/function.hpp>

#include <string>

namespace service {
class CompanyProperties;
class ServiceRepository;
} // namespace service

namespace application::dm {
class AccountPrivileges;
class CompanyAccount;
class CompanyAccountName;
class CompanyAccountSettings;
class SyncDO_Callbacks;
} // namespace application::dm

namespace application::service {

class DO_Repository;

class CompanyAccountFactory : public hx::smart_ptr::Obj,
                              public hx::SingleThreadPolicy,
                              public hx::delegate::CallBack {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    // Draws the number of a new name record.
    using NameSource = boost::function<std::string()>;

    // A creation that fails for any reason is tried again with a new number this often in all.
    static constexpr int cMaxNameAttempts = 10;
    // The plain find asks for settings the store timed out or sent unreadably again this often,
    // after 2, 4, 8, 16 and 32 s: every caller waits behind it (a new case, closing the client,
    // the case lists, a remote host's set-up), and a store that has failed them for a minute will
    // hardly read them a moment later. Then the find fails with the store's failure, so that the
    // caller shows its error or asks again, rather than take an account without its settings.
    static constexpr int cMaxSettingsRetries = 5;

    // Bound to the calling thread; shuts down with the repository. Every store call goes
    // through the repository, so the service repository is not kept.
    static SmartPtr<CompanyAccountFactory> create(DO_Repository* objects, ::service::ServiceRepository* services);
    ~CompanyAccountFactory() override;

    // Both callbacks must be set. The login's privileges decide nothing about which records
    // an account has, so the administrators' roads take them without reading them.
    void findOrCreateForLocalAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                   const dm::CompanyAccountIdentity& identity, const Found& onSuccess,
                                   const Failure& onFailure);
    void findOrCreateForTeamAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                  const SmartPtr<::service::CompanyProperties>& companyProperties,
                                  const dm::CompanyAccountIdentity& identity, const Found& onSuccess,
                                  const Failure& onFailure);
    void findWithCompanyProperties(const dm::CompanyAccountIdentity& identity, const Found& onSuccess,
                                   const Failure& onFailure);

    dm::CompanyAccountSettingsIdentity companySettingsId() const;
    // Ten random digits from the OS random source.
    static std::string generateCompanyAccountName();
    // Replaces generateCompanyAccountName for this factory (a test that needs a taken number).
    void setNameSource(const NameSource& source) { mNameSource = source; }

    void shutdown();

private:
    explicit CompanyAccountFactory(DO_Repository* objects);

    bool isLoggedIn();
    void start(const dm::CompanyAccountIdentity& identity, const Found& onSuccess, const Failure& onFailure,
               bool createMissingSettings);
    void findSettings(bool createMissingSettings);
    void setCompanyPropertiesIfTeamSupporter(const SmartPtr<dm::CompanyAccount>& account) const;
    void tryCreateCompanyAccountName(const std::string& name);
    void createCollections(const SmartPtr<dm::CompanyAccountName>& nameRecord);
    // One collection of the account as an object of its class, counted by the joiner.
    template <class T> void createCollection(const SmartPtr<dm::SyncDO_Callbacks>& joiner);

    // Answers of the repository.
    void onCompanyAccountSettingsFound(const SmartPtr<dm::CompanyAccountSettings>& settings);
    void onCompanyAccountSettingsError(hx::ErrorID error);
    void ignoreMissingCompanyAccountSettings(hx::ErrorID error);
    void retrySettings();
    void onConnectionChanged();
    void onCompanyAccountFound(const SmartPtr<dm::CompanyAccount>& account);
    void onCompanyAccountError(hx::ErrorID error);
    void onCompanyAccountNameCreated(const SmartPtr<dm::CompanyAccountName>& nameRecord);
    void onCompanyAccountNameError(hx::ErrorID error);
    void onAllObjsFound(const SmartPtr<dm::CompanyAccountName>& nameRecord);
    void onCompanyAccountCreated(const SmartPtr<dm::CompanyAccount>& account);
    void onFailure(hx::ErrorID error);

    // Calls onSuccess, then lets the factory go.
    void report(const SmartPtr<dm::CompanyAccount>& account);
    // Cuts every pending answer and hands out the self reference, which the caller holds
    // until it is done with the factory.
    SmartPtr<CompanyAccountFactory> release();

    SmartPtr<::service::CompanyProperties> mCompanyProperties;
    SmartPtr<dm::CompanyAccountSettings> mCompanySettings;
    std::string mCompanyAccountIdentity;
    hx::ErrorID mLastError = hx::ErrorID(0);
    Found mOnSuccess;
    Failure mOnFailure;
    DO_Repository* mObjects;
    SmartPtr<CompanyAccountFactory> mSelf;
    NameSource mNameSource;
    int mNameAttempts = 0;
    // The plain find's settings lookup that the store timed out or answered unreadably goes
    // again after a pause; the failure waits here while the retry is armed.
    hx::time::RetryBackOff mSettingsRetry{"company account settings retry"};
    hx::ErrorID mSettingsUnanswered = hx::NoError;
    int mSettingsRetries = 0;
};

} // namespace application::service
