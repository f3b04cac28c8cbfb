#pragma once
// The company-account factory for tests: finds the account on the server, or creates it with
// its name identity, the login's company properties and its name record, as the real factory
// will; an account found takes over the properties it is given.

#include "domainmodel/authentication/CompanyAccountName.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/private/CompanyAccountFactory.h"

namespace test_support {

class CompanyAccountFactoryDouble : public application::service::CompanyAccountFactory {
public:
    using Account = application::dm::CompanyAccount;

    void createOrFindCompanyAccountForLocalAdmin(const application::dm::CompanyAccountIdentity& company,
                                                 const Found& found, const Failure& failure) override
    {
        createOrFind(SmartPtr<service::CompanyProperties>(), company, found, failure);
    }
    void createOrFindCompanyAccountForTeamAdmin(const SmartPtr<service::CompanyProperties>& properties,
                                                const application::dm::CompanyAccountIdentity& company,
                                                const Found& found, const Failure& failure) override
    {
        createOrFind(properties, company, found, failure);
    }

    int requests = 0;
    bool lastForTeam = false;
    hx::ErrorID refuseWith = hx::ErrorID(0);

private:
    application::service::ServerDO_Repository& records() { return *objectRepository()->serverObjects(); }

    void createOrFind(const SmartPtr<service::CompanyProperties>& properties,
                      const application::dm::CompanyAccountIdentity& company, const Found& found,
                      const Failure& failure)
    {
        ++requests;
        lastForTeam = bool(properties);
        if (refuseWith)
            return failure(refuseWith);
        records().find(
            company,
            [found, properties](const SmartPtr<application::dm::DomainObject>& object) {
                SmartPtr<Account> account(dynamic_cast<Account*>(object.get()));
                if (account && properties)
                    account->set(properties);
                found(account);
            },
            [this, company, properties, found, failure](hx::ErrorID) { create(properties, company, found, failure); });
    }
    void create(const SmartPtr<service::CompanyProperties>& properties,
                const application::dm::CompanyAccountIdentity& company, const Found& found, const Failure& failure)
    {
        const application::dm::CompanyAccountNameIdentity name(company.name());
        records().create<Account>(
            company.name(), "",
            boost::function<void(const SmartPtr<Account>&)>([name, properties](const SmartPtr<Account>& account) {
                account->set(name);
                account->set(properties);
                account->set(false);
            }),
            [found](const SmartPtr<application::dm::DomainObject>& object) {
                found(SmartPtr<Account>(dynamic_cast<Account*>(object.get())));
            },
            failure);
        records().create<application::dm::CompanyAccountName>(
            name.name(), "",
            boost::function<void(const SmartPtr<application::dm::CompanyAccountName>&)>(
                [company](const SmartPtr<application::dm::CompanyAccountName>& record) { record->set(company); }),
            [](const SmartPtr<application::dm::DomainObject>&) {}, [](hx::ErrorID) {});
    }
};

} // namespace test_support
