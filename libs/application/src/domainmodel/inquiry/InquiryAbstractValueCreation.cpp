// Making a summary from the read model of a case: what the model and the local computer know
// is copied at once, the session's time meter and the company account are looked up, and the
// summary is delivered once both lookups have answered, found or not. From the copy on it
// follows the case's chat, whose last postings may still be on their way.
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include "auth/SupporterRole.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"


namespace application::dm {

namespace {

// The storage id of a supporter's avatar image: the company's name part, "#", the e-mail.
std::string avatarObjectId(const std::string& account, const std::string& email)
{
    return account + "#" + email;
}

void copyCase(InquiryAbstractValue& summary, const InquiryRdModelProjection& model)
{
    summary.reasonOfCreation = model.reasonOfCreation();
    summary.creationTime = model.creationTime();
    summary.lastSessionEndTime = model.lastAssignedSessionEndTime();
    summary.chatRecord = model.assignedChatRecords();
    summary.historyRecord = model.assignedHistoryRecords();
}

// Only a supporter still assigned is named: one who has left gives no contact.
void copySupporter(InquiryAbstractValue& summary, const InquiryRdModelProjection& model)
{
    const SmartPtr<Supporter> supporter = model.lastAssignedSupporter();
    if (!model.hasAssignedSupporter() || !supporter)
        return;
    summary.supporterDisplayName = supporter->displayName();
    summary.supporterEmail = supporter->email();
    summary.supporterPhone = supporter->phone();
    // A local administrator has his avatar stored under his company; the others under the
    // e-mail address alone.
    if (supporter->supporterRole() & ::service::localAdmin)
        summary.supporterAvatarId =
            avatarObjectId(supporter->companyAccountNameIdentity().name(), supporter->email());
    else
        summary.supporterAvatarId = summary.supporterEmail;
    summary.supporterPropertiesSet = true;
}

template <class T> SyncDO_Callbacks::Found handTo(void (InquiryAbstractValue::*setter)(const SmartPtr<T>&),
                                                  const SmartPtr<InquiryAbstractValue>& summary)
{
    return [setter, summary](const SmartPtr<DomainObject>& found) {
        ((*summary).*setter)(SmartPtr<T>(dynamic_cast<T*>(found.get())));
    };
}

} // namespace

void InquiryAbstractValue::createFrom(const Done& done, service::DO_Repository* repository,
                                      const SmartPtr<InquiryRdModelProjection>& readModel)
{
    SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue);
    if (const SmartPtr<LocalComputer> computer = repository->instance<LocalComputer>())
        if (const SmartPtr<LoggedOnUser> user = computer->loggedOnUserPtr())
            summary->clientDisplayName = user->displayName();
    copyCase(*summary, *readModel);
    summary->followChat(readModel->assignedChat());
    copySupporter(*summary, *readModel);

    // The joiner holds itself and, through its final callbacks, the summary until both
    // lookups have answered; the repository never answers inside the call that asks.
    SmartPtr<SyncDO_Callbacks> joiner(
        new SyncDO_Callbacks([done, summary] { onCreationDone(hx::ErrorID(0), done, summary); },
                             [done, summary](hx::ErrorID error) { onCreationDone(error, done, summary); }));
    // A session's end reaches the model as more than one update of the case, in the order the
    // server sends them: a summary made after the session was taken from the case still tells
    // its end page and time.
    if (const SmartPtr<Session> session = readModel->lastAssignedSession()) {
        summary->endSplashScreen = session->guestEndSplashScreenUrl();
        repository->findDistributed(session->taxameterIdentity(),
                                    joiner->bindSuccess(handTo(&InquiryAbstractValue::setElapsedSeconds, summary)),
                                    joiner->bindError());
    }
    repository->findCompanyAccountFromCompanyAccountNameIdentity(
        readModel->companyNameIdentity(),
        joiner->bindSuccess(handTo(&InquiryAbstractValue::setCompanyProperties, summary)), joiner->bindError());
}

} // namespace application::dm
