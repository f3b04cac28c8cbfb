// The create and destroy operations of the repository facade: each hands its work to a new
// factory made for the call, or to a class that builds itself.
#include "service/DO_Repository.h"

#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/resource/ComputerResourcesFactory.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "service/ChainStep.h"
#include "service/private/ChatFactory.h"
#include "service/private/CompanyAccountFactory.h"
#include "service/private/InquiryFactory.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "service/private/SessionFactory.h"

namespace application::service {

void DO_Repository::createSession(const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                  const SmartPtr<dm::Inquiry>& inquiry, const SmartPtr<dm::Supporter>& supporter,
                                  const Found& success, const Failure& failure)
{
    if (const auto sessions = factory<SessionFactory>(failure))
        sessions->createSession(inquiry, configuration, supporter, success, failure);
}

void DO_Repository::createSessionWithName(const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                          const SmartPtr<dm::Inquiry>& inquiry, const dm::SessionNameIdentity& name,
                                          const std::string& lockCode, const dm::ChatIdentity& chat,
                                          const dm::DateTime& created, const SmartPtr<dm::Supporter>& supporter,
                                          const Found& success, const Failure& failure)
{
    if (const auto sessions = factory<SessionFactory>(failure))
        sessions->createSessionWithName(inquiry, configuration, name, lockCode, chat, created, supporter, success,
                                        failure);
}

void DO_Repository::destroySession(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure)
{
    if (const auto sessions = factory<SessionFactory>(failure))
        sessions->destroy(session, done, failure);
}

void DO_Repository::destroySessionByIdentity(const dm::SessionIdentity& session, const Done& done,
                                             const Failure& failure)
{
    findDistributed(session, chainStep(this, &DO_Repository::destroySession, done, failure), failure);
}

void DO_Repository::createChat(const Found& success, const Failure& failure)
{
    if (const auto chats = factory<ChatFactory>(failure))
        chats->create(success, failure);
}

void DO_Repository::findChat(const dm::Identity& chat, const Found& success, const Failure& failure)
{
    if (const auto chats = factory<ChatFactory>(failure))
        chats->find(chat, success, failure);
}

void DO_Repository::destroyChat(const SmartPtr<dm::DomainObject>& chat, const Done& done, const Failure& failure)
{
    const SmartPtr<dm::ChatImpl> ours(dynamic_cast<dm::ChatImpl*>(chat.get()));
    if (chat && !ours)
        return postFailure(failure, hx::sl_WrongType);
    if (const auto chats = factory<ChatFactory>(failure))
        chats->destroy(ours, done, failure);
}

void DO_Repository::destroyChatByIdentity(const dm::ChatIdentity& chat, const Done& done, const Failure& failure)
{
    findChat(chat, chainStep(this, &DO_Repository::destroyChat, done, failure), failure);
}

void DO_Repository::createInquiryBySupporterWithSession(
    const SmartPtr<dm::Supporter>& supporter, const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
    const Found& success, const Failure& failure)
{
    if (const auto inquiries = factory<InquiryFactory>(failure))
        inquiries->createAndAddBySupporterWithSession(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterForRH_Access(
    const SmartPtr<dm::Supporter>& supporter, const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
    const Found& success, const Failure& failure)
{
    if (const auto inquiries = factory<InquiryFactory>(failure))
        inquiries->createAndAddBySupporterForRH_Access(supporter, configuration, success, failure);
}

void DO_Repository::createInquiryBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                                      const Failure& failure)
{
    if (const auto inquiries = factory<InquiryFactory>(failure))
        inquiries->createAndAddBySupporterWoSession(supporter, success, failure);
}

void DO_Repository::createInquiryByClient(const dm::CompanyAccountNameIdentity& company,
                                          const SmartPtr<dm::LoggedOnUser>& user, const std::string& text1,
                                          const std::string& text2, const std::string& text3,
                                          const std::string& text4, const std::string& text5, const Found& success,
                                          const Failure& failure)
{
    if (const auto inquiries = factory<InquiryFactory>(failure))
        inquiries->createByClient(company, user, text1, text2, text3, text4, text5, success, failure);
}

void DO_Repository::destroyInquiry(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure)
{
    if (const auto inquiries = factory<InquiryFactory>(failure))
        inquiries->destroy(inquiry, done, failure);
}

void DO_Repository::createInquiryRdModelProjection(const dm::InquiryIdentity& inquiry, const Found& success,
                                                   const Failure& failure)
{
    if (const auto models = factory<InquiryRdModelProjectionFactory>(failure))
        models->create(inquiry, success, failure);
}

void DO_Repository::createInquiryRdModelProjection(const SmartPtr<dm::Inquiry>& inquiry, const Found& success,
                                                   const Failure& failure)
{
    if (const auto models = factory<InquiryRdModelProjectionFactory>(failure))
        models->create(inquiry, success, failure);
}

void DO_Repository::createInquiryRdModelProjection(const SmartPtr<dm::InquiryArchived>& archived,
                                                   const Found& success, const Failure& failure)
{
    if (const auto models = factory<InquiryRdModelProjectionFactory>(failure))
        models->create(archived, success, failure);
}

void DO_Repository::createInquiryFromArchive(const SmartPtr<dm::InquiryArchived>& archived,
                                             const SmartPtr<dm::Inquiries>& inquiries, const Found& success,
                                             const Failure& failure)
{
    // The factory takes the case from the entry and needs the list to put it in.
    if (refusesEmpty(archived, failure) || refusesEmpty(inquiries, failure))
        return;
    if (const auto recreation = factory<InquiryFactory>(failure))
        recreation->createAndAddFromInquiryArchive(archived, inquiries, success, failure);
}

void DO_Repository::createComputerResourcesByIdentity(const dm::ComputerIdentity& computer, const Found& success,
                                                      const Failure& failure)
{
    dm::ComputerResourcesFactory::createByIdentity(computer, this, success, failure);
}

void DO_Repository::createComputerResourcesByComputer(const SmartPtr<dm::Computer>& computer, const Found& success,
                                                      const Failure& failure)
{
    if (refusesServerFinds())
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    dm::ComputerResourcesFactory::createByComputer(computer, this, success, failure);
}

SmartPtr<dm::ObserveUsersSFTP_AsLongAsInSession> DO_Repository::createObserveUsersSFTP_AsLongAsInSession(
    const SmartPtr<dm::LastingUserDescription>& user, const SmartPtr<dm::Session>& session)
{
    return createLocal_w_Name<dm::ObserveUsersSFTP_AsLongAsInSession>(std::string(), user, session);
}

SmartPtr<dm::InquiriesRdModelProjection> DO_Repository::createInquiriesRdModelProjection(
    const SmartPtr<dm::Inquiries>& inquiries, const SmartPtr<dm::InquiriesArchive>& archive)
{
    // The projection follows both records from its creation on, without checking them.
    if (!inquiries || !archive)
        return {};
    return createLocal_w_Name<dm::InquiriesRdModelProjection>(std::string(), inquiries, archive);
}

SmartPtr<dm::InquiriesAndArchiveUpdaterService> DO_Repository::createInquiriesAndArchiveUpdaterService(
    const SmartPtr<dm::Inquiries>& inquiries, const SmartPtr<dm::InquiriesArchive>& archive,
    const SmartPtr<dm::CompanyAccount>& account, const SmartPtr<dm::Supporter>& supporter,
    const ArchivingResult& result)
{
    using Service = dm::InquiriesAndArchiveUpdaterService;
    const Failure failure = [result](hx::ErrorID error) {
        if (!result.empty())
            result(error, SmartPtr<Service>());
    };
    // The run finds the workmates among the distributed objects, which the isolated form lacks.
    if (!mDistributed || mShuttingDown) {
        postFailure(failure, hx::sl_ObjectIsFinishing);
        return {};
    }
    if (!inquiries || !archive || !account || !supporter) {
        postFailure(failure, hx::hx_WrongParameter);
        return {};
    }
    if (!mLocal->creator().creators.count(Service::type())) {
        unavailable(Service::type(), failure);
        return {};
    }
    return createLocal_w_Name<Service>(std::string(), inquiries, archive, account, supporter, result);
}

void DO_Repository::createAccountUsageInfo2PortalAdapter(const SmartPtr<dm::Supporter>&,
                                                         const SmartPtr<dm::InquiriesRdModelProjection>&,
                                                         const Found&, const Failure& failure)
{
    unavailable("AccountUsageInfo2PortalAdapter", failure);
}

SmartPtr<dm::InquiriesRefreshService> DO_Repository::createInquiriesRefreshService(
    const SmartPtr<dm::InquiriesRdModelProjection>& projection, const SmartPtr<dm::Supporter>& supporter,
    const boost::function<void()>& success)
{
    if (!projection || !supporter)
        return {};
    return createLocal_w_Name<dm::InquiriesRefreshService>(std::string(), projection, supporter,
                                                           dm::InquiriesRefreshService::Done(success));
}

void DO_Repository::findCompanyAccountFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                 const Found& success, const Failure& failure)
{
    if (const auto accounts = companyAccountFactory(failure))
        accounts->findWithCompanyProperties(account, success, failure);
}

void DO_Repository::createOrFindCompanyAccountForLocalAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                                            const dm::CompanyAccountIdentity& account,
                                                            const Found& success, const Failure& failure)
{
    if (const auto accounts = companyAccountFactory(failure))
        accounts->findOrCreateForLocalAdmin(privileges, account, success, failure);
}

void DO_Repository::createOrFindCompanyAccountForTeamAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                                           const SmartPtr<::service::CompanyProperties>& properties,
                                                           const dm::CompanyAccountIdentity& account,
                                                           const Found& success, const Failure& failure)
{
    if (const auto accounts = companyAccountFactory(failure))
        accounts->findOrCreateForTeamAdmin(privileges, properties, account, success, failure);
}

SmartPtr<CompanyAccountFactory> DO_Repository::companyAccountFactory(const Failure& failure)
{
    if (refusesServerFinds()) {
        postFailure(failure, hx::sl_ObjectIsFinishing);
        return {};
    }
    return CompanyAccountFactory::create(this, mServices);
}

void DO_Repository::unavailable(const std::string& what, const Failure& failure)
{
    if (!mServerObjects)
        return postFailure(failure, hx::sl_ObjectIsFinishing);
    hx::FullLog(hx::LogWarning) << what << " is not available in this program";
    postFailure(failure, hx::melko_NotImplemented);
}

} // namespace application::service
