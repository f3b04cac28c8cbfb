// The composite finds of the repository facade: chains of single finds in the sub-repositories
// joined by member steps.
#include "service/DO_Repository.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/ChainStep.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <map>

namespace application::service {

namespace {

// The users of a list, each with its resource identity, in list order.
DO_Repository::Identities resourceIdentities(const SmartPtr<DO_Repository::ObjectList>& users)
{
    DO_Repository::Identities identities;
    if (!users)
        return identities;
    for (const SmartPtr<dm::DomainObject>& object : *users)
        if (const auto* user = dynamic_cast<const dm::User*>(object.get()))
            identities.push_back(user->resourceIdentity());
    return identities;
}

} // namespace

void DO_Repository::findUser(const dm::UserIdentity& user, const FoundAs<dm::User>& success, const Failure& failure)
{
    findDistributed(user, typed(success), failure);
}

void DO_Repository::findSupporter(const dm::UserIdentity& user, const FoundAs<dm::Supporter>& success,
                                  const Failure& failure)
{
    findDistributed(user, chainStep(this, &DO_Repository::forewardIfIsSupporter, success, failure), failure);
}

void DO_Repository::forewardIfIsSupporter(const SmartPtr<dm::User>& user, const FoundAs<dm::Supporter>& success,
                                          const Failure& failure)
{
    SmartPtr<dm::Supporter> supporter(user && user->isSupporter() ? dynamic_cast<dm::Supporter*>(user.get()) : nullptr);
    if (!supporter) {
        if (!failure.empty())
            failure(hx::sl_WrongType);
        return;
    }
    if (!success.empty())
        success(supporter);
}

void DO_Repository::findComputer(const dm::Identity& computer, const FoundAs<dm::Computer>& success,
                                 const Failure& failure)
{
    findOnServer(computer, typed(success), failure);
}

void DO_Repository::findComputerByUser(const SmartPtr<dm::User>& user, const FoundAs<dm::Computer>& success,
                                       const Failure& failure)
{
    if (!refusesEmpty(user, failure))
        findComputer(user->computerIdentity(), success, failure);
}

void DO_Repository::findComputerByUserIdentity(const dm::UserIdentity& user, const FoundAs<dm::Computer>& success,
                                               const Failure& failure)
{
    findUser(user, chainStep(this, &DO_Repository::findComputerByUser, success, failure), failure);
}

void DO_Repository::findComputerInquiriesByComputer(const SmartPtr<dm::Computer>& computer,
                                                    const FoundAs<dm::ComputerInquiries>& success,
                                                    const Failure& failure)
{
    if (refusesEmpty(computer, failure))
        return;
    if (!mServerObjects)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    mServerObjects->createAs(dm::ComputerInquiries::type(), computer->computerInquriesIdentity(), std::string(),
                             typed(success), failure);
}

void DO_Repository::findComputerInquiriesByComputerIdentity(const dm::ComputerIdentity& computer,
                                                            const FoundAs<dm::ComputerInquiries>& success,
                                                            const Failure& failure)
{
    findComputer(computer, chainStep(this, &DO_Repository::findComputerInquiriesByComputer, success, failure),
                 failure);
}

void DO_Repository::findComputerInquiriesByUser(const SmartPtr<dm::User>& user,
                                                const FoundAs<dm::ComputerInquiries>& success, const Failure& failure)
{
    findComputerByUser(user, chainStep(this, &DO_Repository::findComputerInquiriesByComputer, success, failure),
                       failure);
}

void DO_Repository::findInquiriesByComputerInquiries(const SmartPtr<dm::ComputerInquiries>& inquiries,
                                                     const FoundList& success, const Failure&)
{
    findOnServer(inquiries ? inquiries->inquiryTreatments() : Identities(), success);
}

void DO_Repository::findInquiriesByLocalComputer(const SmartPtr<dm::LocalComputer>& computer, const FoundList& success,
                                                 const Failure& failure)
{
    const SmartPtr<dm::Computer> record = computer ? computer->computer() : SmartPtr<dm::Computer>();
    findComputerInquiriesByComputer(
        record, chainStep(this, &DO_Repository::findInquiriesByComputerInquiries, success, failure), failure);
}

void DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                     const Found& success, const Failure& failure)
{
    findOnServer(name, chainStep(this, &DO_Repository::findCompanyAccountFromCompanyAccountName, success, failure),
                 failure);
}

void DO_Repository::findCompanyAccountFromCompanyAccountName(const SmartPtr<dm::CompanyAccountName>& name,
                                                             const Found& success, const Failure& failure)
{
    if (!name || name->getType() != dm::CompanyAccountName::type()) {
        if (!failure.empty())
            failure(hx::sl_WrongType);
        return;
    }
    findCompanyAccountFromCompanyAccountIdentity(name->companyAccountIdentity(), success, failure);
}

void DO_Repository::findListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list,
                                      const Found& success, const Failure& failure)
{
    if (!refusesEmpty(account, failure))
        findOnServer(((*account).*list)(), success, failure);
}

void DO_Repository::findCompanyAccountOfSupporter(const SmartPtr<dm::Supporter>& supporter,
                                                  const FoundAs<dm::CompanyAccount>& success, const Failure& failure)
{
    if (!refusesEmpty(supporter, failure))
        findOnServer(supporter->companyAccountIdentity(), typed(success), failure);
}

void DO_Repository::findCompanyAccountOfUserIdentity(const dm::UserIdentity& user,
                                                     const FoundAs<dm::CompanyAccount>& success,
                                                     const Failure& failure)
{
    findSupporter(user, chainStep(this, &DO_Repository::findCompanyAccountOfSupporter, success, failure), failure);
}

void DO_Repository::findCompanyAccountOfInquiryOwner(const SmartPtr<dm::Inquiry>& inquiry,
                                                     const FoundAs<dm::CompanyAccount>& success,
                                                     const Failure& failure)
{
    const SmartPtr<dm::OwnerOfInquiryDescription> owner =
        inquiry && inquiry->isAssigned() ? inquiry->assignedSupporter() : nullptr;
    if (!owner)
        return postFailure(failure, hx::hx_DoesNotExists);
    findCompanyAccountOfUserIdentity(owner->userIdentity(), success, failure);
}

void DO_Repository::findCompanyAccountOfInquiryOwnerBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                                          const FoundAs<dm::CompanyAccount>& success,
                                                                          const Failure& failure)
{
    findInquiryBySessionNameIdentity(
        name, chainStep(this, &DO_Repository::findCompanyAccountOfInquiryOwner, success, failure), failure);
}

void DO_Repository::findInquiriesFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                               const Failure& failure)
{
    if (!refusesEmpty(supporter, failure))
        findInquiriesFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                                      const Failure& failure)
{
    if (!refusesEmpty(supporter, failure))
        findInquiriesArchiveFromCompanyAccountIdentity(supporter->companyAccountIdentity(), success, failure);
}

void DO_Repository::findInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                    const Failure& failure)
{
    findListOfAccount(account, &dm::CompanyAccount::inquiriesIdentity, success, failure);
}

void DO_Repository::findInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                            const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findInquiriesFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findInquiriesFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountNameIdentity(
        name, chainStep(this, &DO_Repository::findInquiriesFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                           const Found& success, const Failure& failure)
{
    findListOfAccount(account, &dm::CompanyAccount::inquiriesArchiveIdentity, success, failure);
}

void DO_Repository::findInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                   const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findInquiriesArchiveFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                            const Found& success, const Failure& failure)
{
    findListOfAccount(account, &dm::CompanyAccount::assignedComputersIdentity, success, failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                    const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountIdentity(
        account, chainStep(this, &DO_Repository::findAssignedComputersFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findAssignedComputersFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                        const Found& success, const Failure& failure)
{
    findCompanyAccountFromCompanyAccountNameIdentity(
        name, chainStep(this, &DO_Repository::findAssignedComputersFromCompanyAccount, success, failure), failure);
}

void DO_Repository::findSessionName(const dm::SessionNameIdentity& name, const FoundAs<dm::SessionName>& success,
                                    const Failure& failure)
{
    findOnServer(name, typed(success), failure);
}

void DO_Repository::findInquiry(const SmartPtr<dm::SessionName>& name, const FoundAs<dm::Inquiry>& success,
                                const Failure& failure)
{
    // Bit 1: the record was found on the server or changed by it.
    if (!name || !(name->syncState() & 1))
        return postFailure(failure, hx::hx_DoesNotExists);
    findInquiryByIdentity(name->inquiryIdentity(), success, failure);
}

void DO_Repository::findInquiryByIdentity(const dm::InquiryIdentity& inquiry, const FoundAs<dm::Inquiry>& success,
                                          const Failure& failure)
{
    findOnServer(inquiry, typed(success), failure);
}

void DO_Repository::findInquiryBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                     const FoundAs<dm::Inquiry>& success, const Failure& failure)
{
    findSessionName(name, chainStep(this, &DO_Repository::findInquiry, success, failure), failure);
}

void DO_Repository::findSessionByInquiry(const SmartPtr<dm::Inquiry>& inquiry, const FoundAs<dm::Session>& success,
                                         const Failure& failure)
{
    if (!inquiry) {
        if (!failure.empty())
            failure(hx::sl_WrongState);
        return;
    }
    findDistributed(inquiry->assignedSession(), typed(success), failure);
}

void DO_Repository::findSessionByInquiryIdentity(const dm::InquiryIdentity& inquiry,
                                                 const FoundAs<dm::Session>& success, const Failure& failure)
{
    findInquiryByIdentity(inquiry, chainStep(this, &DO_Repository::findSessionByInquiry, success, failure), failure);
}

void DO_Repository::findSessionBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                     const FoundAs<dm::Session>& success, const Failure& failure)
{
    findInquiryBySessionNameIdentity(
        name, chainStep(this, &DO_Repository::findSessionByInquiry, success, failure), failure);
}

void DO_Repository::findWindowsResource(const dm::Identity& resource,
                                        const FoundAs<dm::WindowsSessionResource>& success, const Failure& failure)
{
    findDistributed(resource, typed(success), failure);
}

void DO_Repository::findWindowsResourceOfUser(const SmartPtr<dm::User>& user,
                                              const FoundAs<dm::WindowsSessionResource>& success,
                                              const Failure& failure)
{
    if (!refusesEmpty(user, failure))
        findWindowsResource(user->resourceIdentity(), success, failure);
}

void DO_Repository::findWindowsResourceOfUserIdentity(const dm::UserIdentity& user,
                                                      const FoundAs<dm::WindowsSessionResource>& success,
                                                      const Failure& failure)
{
    findUser(user, chainStep(this, &DO_Repository::findWindowsResourceOfUser, success, failure), failure);
}

void DO_Repository::findUsersOfComputer(const SmartPtr<dm::Computer>& computer, const FoundList& success,
                                        const Failure&)
{
    findUsersOfComputerWithFailures(computer, membersOnly(success));
}

void DO_Repository::findUsersOfComputerWithFailures(const SmartPtr<dm::Computer>& computer,
                                                    const FoundListAndFailed& success)
{
    if (!computer) {
        if (!success.empty())
            success(SmartPtr<ObjectList>(new ObjectList), FailedKeys());
        return;
    }
    findDistributedListWithFailures(computer->allUsersIdentities(), success);
}

void DO_Repository::findWindowsResourceOfUsers(const SmartPtr<ObjectList>& users, const FoundList& success,
                                               const Failure&)
{
    findWindowsResourceOfUsersWithFailures(users, membersOnly(success));
}

void DO_Repository::findWindowsResourceOfUsersWithFailures(const SmartPtr<ObjectList>& users,
                                                           const FoundListAndFailed& success)
{
    findDistributedListWithFailures(resourceIdentities(users), success);
}

void DO_Repository::findResourcesByComputer(const SmartPtr<dm::Computer>& computer, const FoundList& success,
                                            const Failure& failure)
{
    findUsersOfComputer(computer, chainListStep(this, &DO_Repository::findWindowsResourceOfUsers, success, failure),
                        failure);
}

void DO_Repository::zipResourcesAndUser(const SmartPtr<ObjectList>& resources, const SmartPtr<ObjectList>& users,
                                        const FoundPairs& success)
{
    std::map<std::string, SmartPtr<dm::WindowsSessionResource>> byAddress;
    if (resources)
        for (const SmartPtr<dm::DomainObject>& object : *resources)
            if (auto* resource = dynamic_cast<dm::WindowsSessionResource*>(object.get()))
                byAddress.emplace(resource->getAddr(), SmartPtr<dm::WindowsSessionResource>(resource));
    SmartPtr<PairList> pairs(new PairList);
    if (users)
        for (const SmartPtr<dm::DomainObject>& object : *users) {
            SmartPtr<dm::User> user(dynamic_cast<dm::User*>(object.get()));
            const auto found = user ? byAddress.find(user->resourceIdentity()) : byAddress.end();
            if (found != byAddress.end())
                pairs->push_back(UserAndResource(user, found->second));
        }
    if (!success.empty())
        success(pairs);
}

void DO_Repository::findUserWithResourcesByUsers(const SmartPtr<ObjectList>& users, const FoundPairs& success,
                                                 const Failure&)
{
    findResourcesOfUsers(users, FailedKeys(), membersOnly(success));
}

void DO_Repository::findResourcesOfUsers(const SmartPtr<ObjectList>& users, const FailedKeys& failedUsers,
                                         const FoundPairsAndFailed& success)
{
    hx::delegate::signal<void(const SmartPtr<ObjectList>&, const FailedKeys&, const SmartPtr<ObjectList>&,
                              const FailedKeys&, const FoundPairsAndFailed&)>
        slot;
    slot.connect(this, &DO_Repository::zipStep);
    findWindowsResourceOfUsersWithFailures(users, hx::delegate::makeABind(slot, users, failedUsers, success));
}

void DO_Repository::zipStep(const SmartPtr<ObjectList>& resources, const FailedKeys& failedResources,
                            const SmartPtr<ObjectList>& users, const FailedKeys& failedUsers,
                            const FoundPairsAndFailed& success)
{
    if (success.empty())
        return;
    FailedKeys failed = failedUsers;
    failed.insert(failedResources.begin(), failedResources.end());
    zipResourcesAndUser(resources, users, [&success, &failed](const SmartPtr<PairList>& pairs) { success(pairs, failed); });
}

void DO_Repository::findUserWithResourcesByComputer(const SmartPtr<dm::Computer>& computer,
                                                    const FoundPairs& success, const Failure& failure)
{
    findUserWithResourcesByComputerWithFailures(computer, membersOnly(success), failure);
}

void DO_Repository::findUserWithResourcesByComputerWithFailures(const SmartPtr<dm::Computer>& computer,
                                                                const FoundPairsAndFailed& success, const Failure&)
{
    hx::delegate::signal<void(const SmartPtr<ObjectList>&, const FailedKeys&, const FoundPairsAndFailed&)> slot;
    slot.connect(this, &DO_Repository::findResourcesOfUsers);
    findUsersOfComputerWithFailures(computer, hx::delegate::makeABind(slot, success));
}

void DO_Repository::findDistributedListWithFailures(const Identities& identities, const FoundListAndFailed& success)
{
    if (!mDistributed)
        return postEmptyAnswer(success);
    mDistributed->findWithFailures(identities, success);
}

} // namespace application::service
