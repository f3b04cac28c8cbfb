#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

// Identity and creation ---------------------------------------------------------------------------

// The object references are those of the base, which nothing here ever sets.
SmartPtr<Inquiry> InquiryRdModelProjectionArchive::inquiry() const
{
    return mInquiry;
}

std::string InquiryRdModelProjectionArchive::identity() const
{
    return archived(&InquiryArchived::inquiryIdentity);
}

uint32_t InquiryRdModelProjectionArchive::inquiryId() const
{
    return archived(&InquiryArchived::inquiryId);
}

bool InquiryRdModelProjectionArchive::isValid() const
{
    return static_cast<bool>(mArchived);
}

ReasonOfInquiryCreation InquiryRdModelProjectionArchive::reasonOfCreation() const
{
    return archived(&InquiryArchived::reasonOfCreation);
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsAnSupportCase() const
{
    return Inquiry::reasonOfCreationIsAnSupportCase(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsA_Session() const
{
    return Inquiry::reasonOfCreationIsA_Session(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::reasonOfCreationIsA_SupportCaseByClient() const
{
    return Inquiry::reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
}

bool InquiryRdModelProjectionArchive::isActiveInquiry() const
{
    return false;
}

bool InquiryRdModelProjectionArchive::inquiryCanBeLookedAtByUser(const SmartPtr<User>&) const
{
    return !isErased();
}

DateTime InquiryRdModelProjectionArchive::creationTime() const
{
    return archived(&InquiryArchived::creationTime);
}

CompanyAccountNameIdentity InquiryRdModelProjectionArchive::companyNameIdentity() const
{
    return CompanyAccountNameIdentity();
}

// Customer -----------------------------------------------------------------------------------------

bool InquiryRdModelProjectionArchive::hasAssignedClient() const
{
    return false;
}

UserIdentity InquiryRdModelProjectionArchive::assignedClientIdentity() const
{
    return UserIdentity();
}

SmartPtr<LoggedOnUser> InquiryRdModelProjectionArchive::assignedClient() const
{
    return mAssignedClient;
}

bool InquiryRdModelProjectionArchive::isAssignedClient(const SmartPtr<LoggedOnUser>& user) const
{
    return isCustomerNamed(user.get());
}

bool InquiryRdModelProjectionArchive::isClientOfInquiry(const SmartPtr<User>& user) const
{
    return isCustomerNamed(user.get());
}

bool InquiryRdModelProjectionArchive::isCustomerNamed(const User* user) const
{
    return user && descriptionClientName() == user->displayName();
}

// Supporters --------------------------------------------------------------------------------------

bool InquiryRdModelProjectionArchive::hasAssignedSupporter() const
{
    return false;
}

// The archive keeps the logon name only; it stands in for the display name.
std::string InquiryRdModelProjectionArchive::assignedSupporterDisplayName() const
{
    return archived(&InquiryArchived::reserverLogonName);
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::assignedSupporter() const
{
    return mAssignedSupporter;
}

bool InquiryRdModelProjectionArchive::isAssignedSupporter(const SmartPtr<Supporter>&) const
{
    return false;
}

bool InquiryRdModelProjectionArchive::isAssignedSupporterIdentity(const SmartPtr<Supporter>&) const
{
    return false;
}

bool InquiryRdModelProjectionArchive::hasLastAssignedSupporter() const
{
    return false;
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::lastAssignedSupporter() const
{
    return mLastAssignedSupporter;
}

bool InquiryRdModelProjectionArchive::isReservedSupporter(const SmartPtr<Supporter>& supporter) const
{
    return supporter && accountNameOfReservedSupporter() == supporter->accountName();
}

std::string InquiryRdModelProjectionArchive::displayNameOfReservedSupporter() const
{
    return archived(&InquiryArchived::reserverLogonName);
}

std::string InquiryRdModelProjectionArchive::accountNameOfReservedSupporter() const
{
    return archived(&InquiryArchived::reserverAccountName);
}

// Session -----------------------------------------------------------------------------------------

DateTime InquiryRdModelProjectionArchive::lastAssignedSessionEndTime() const
{
    return archived(&InquiryArchived::lastAssignedSessionEndTime);
}

std::string InquiryRdModelProjectionArchive::assignedSessionIdentity() const
{
    return std::string();
}

SmartPtr<Session> InquiryRdModelProjectionArchive::assignedSession() const
{
    return mAssignedSession;
}

bool InquiryRdModelProjectionArchive::hasAssignedSession() const
{
    return false;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedSessionChat() const
{
    return mAssignedSessionChat;
}

// Chats -------------------------------------------------------------------------------------------

std::string InquiryRdModelProjectionArchive::assignedChatIdentity() const
{
    return std::string();
}

std::string InquiryRdModelProjectionArchive::assignedHistoryIdentity() const
{
    return std::string();
}

std::string InquiryRdModelProjectionArchive::supportNotesIdentity() const
{
    return std::string();
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedChat() const
{
    return mAssignedChat;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedHistory() const
{
    return mAssignedHistory;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::supportNotes() const
{
    return mSupportNotes;
}

ChatRecord InquiryRdModelProjectionArchive::assignedChatRecords() const
{
    return archived(&InquiryArchived::chatRecord);
}

ChatRecord InquiryRdModelProjectionArchive::assignedHistoryRecords() const
{
    return archived(&InquiryArchived::historyRecord);
}

ChatRecord InquiryRdModelProjectionArchive::supportNotesRecords() const
{
    return archived(&InquiryArchived::notesRecord);
}

bool InquiryRdModelProjectionArchive::hasAssignedChat() const
{
    return false;
}

bool InquiryRdModelProjectionArchive::isMySelfInteresstedInChat(const SmartPtr<User>&) const
{
    return false;
}

SmartPtr<LogEventToChatService> InquiryRdModelProjectionArchive::logService() const
{
    return mLogService;
}

// Description -------------------------------------------------------------------------------------

std::string InquiryRdModelProjectionArchive::inquiryDescriptionIdentity() const
{
    return std::string();
}

SmartPtr<InquiryDescription> InquiryRdModelProjectionArchive::description() const
{
    return mDescription;
}

std::string InquiryRdModelProjectionArchive::descriptionContent() const
{
    return archived(&InquiryArchived::descriptionContent);
}

std::string InquiryRdModelProjectionArchive::descriptionTitle() const
{
    return archived(&InquiryArchived::descriptionTitle);
}

std::string InquiryRdModelProjectionArchive::descriptionClientCompanyName() const
{
    return archived(&InquiryArchived::customerCompanyName);
}

std::string InquiryRdModelProjectionArchive::descriptionClientName() const
{
    return archived(&InquiryArchived::customerName);
}

std::string InquiryRdModelProjectionArchive::descriptionClientPhone() const
{
    return archived(&InquiryArchived::customerPhone);
}

std::string InquiryRdModelProjectionArchive::descriptionClientId() const
{
    return archived(&InquiryArchived::customerId);
}

// State -------------------------------------------------------------------------------------------

bool InquiryRdModelProjectionArchive::hasStateFlag(InquiryArchived::StateFlag flag) const
{
    return mArchived && mArchived->hasStateFlag(flag);
}

bool InquiryRdModelProjectionArchive::isNew() const
{
    return hasStateFlag(InquiryArchived::NeverAssigned);
}

bool InquiryRdModelProjectionArchive::isUnclaimed() const
{
    return hasStateFlag(InquiryArchived::NeverAssigned);
}

bool InquiryRdModelProjectionArchive::isReserved() const
{
    return hasStateFlag(InquiryArchived::WasOrIsAssigned);
}

bool InquiryRdModelProjectionArchive::isAssigned() const
{
    return false;
}

bool InquiryRdModelProjectionArchive::lostAssignedSupporter() const
{
    return false;
}

bool InquiryRdModelProjectionArchive::isWithActiveRemoteAccess() const
{
    return false;
}

// The archive is the server's own copy; there is no connection of a live object to lose.
bool InquiryRdModelProjectionArchive::isConnectedToServer() const
{
    return true;
}

bool InquiryRdModelProjectionArchive::isFinished() const
{
    return hasStateFlag(InquiryArchived::Closed);
}

bool InquiryRdModelProjectionArchive::isErased() const
{
    return hasStateFlag(InquiryArchived::Erased);
}

} // namespace application::dm
