#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

namespace application::dm {

namespace {

std::string identityOf(const SmartPtr<Chat>& chat)
{
    return chat ? chat->getIdentity() : std::string();
}

ChatRecord recordsOf(const SmartPtr<Chat>& chat)
{
    return chat ? chat->getChatRecord() : ChatRecord();
}

// Whether the user holds the role; the case's own tests take a supporter object, any other user
// object is compared through its description the same way.
bool holdsRole(const Inquiry::Owner& role, const SmartPtr<User>& user)
{
    return role && role->isSameUser(user);
}

} // namespace

InquiryRdModelProjectionActive::InquiryRdModelProjectionActive() = default;

InquiryRdModelProjectionActive::~InquiryRdModelProjectionActive() = default;

void InquiryRdModelProjectionActive::onCreationDone()
{
    InquiryRdModelProjection::onCreationDone();
    if (objectRepository())
        mLogService = objectRepository()->createLocalSingleton<LogEventToChatService>(
            LogEventToChatService::Chats(mAssignedHistory, mAssignedChat));
}

// ---- binding, by the factory

void InquiryRdModelProjectionActive::set(const SmartPtr<Inquiry>& inquiry)
{
    mInquiry = inquiry;
    if (!mInquiry)
        return;
    const auto home = hx::threading::currentThreadInfo();
    // The update runs first on every change of the case, the announcement second, so that
    // receivers hear of every change of the case at least once and see the fresh copies.
    mInquiry->getChangeEvent().connect(this, &InquiryRdModelProjectionActive::onInquiryChange, home);
    mInquiry->notifyChange();
    mInquiry->getChangeEvent().connect(this, &InquiryRdModelProjectionActive::notifyChange, home);
    mInquiry->notifyChange();
}

void InquiryRdModelProjectionActive::set(const Chats& chatAndHistory)
{
    exchangeAndSubscribeDO(chatAndHistory.first, &mAssignedChat, this, &InquiryRdModelProjectionActive::onChatChange);
    exchangeAndSubscribeDO(chatAndHistory.second, &mAssignedHistory, this,
                           &InquiryRdModelProjectionActive::onHistoryChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<LoggedOnUser>& client)
{
    exchangeAndSubscribeDO(client, &mAssignedClient, this, &InquiryRdModelProjectionActive::onClientChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Supporter>& supporter)
{
    exchangeAndSubscribeDO(supporter, &mAssignedSupporter, this, &InquiryRdModelProjectionActive::onSupporterChange);
    setDO(supporter, &mLastAssignedSupporter, this, &InquiryRdModelProjectionActive::onDummyChanger);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Session>& session)
{
    exchangeAndSubscribeDO(session, &mAssignedSession, this, &InquiryRdModelProjectionActive::onSessionChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<InquiryDescription>& description)
{
    exchangeAndSubscribeDO(description, &mDescription, this, &InquiryRdModelProjectionActive::notifyChange);
}

void InquiryRdModelProjectionActive::set(const SmartPtr<Chat>& notes)
{
    exchangeAndSubscribeDO(notes, &mSupportNotes, this, &InquiryRdModelProjectionActive::onSupportNotesChange);
}

// ---- handlers

void InquiryRdModelProjectionActive::notifyChange()
{
    mInquiryModelChanged(SmartPtr<InquiryRdModelProjection>(this));
    InquiryRdModelProjection::notifyChange();
}

void InquiryRdModelProjectionActive::onSupporterChange()
{
    mSupporterChanged(mAssignedSupporter);
    notifyChange();
}

void InquiryRdModelProjectionActive::onClientChange()
{
    mClientChanged(mAssignedClient);
    notifyChange();
}

void InquiryRdModelProjectionActive::onChatChange()
{
    mChatChanged(mAssignedChat);
}

void InquiryRdModelProjectionActive::onHistoryChange()
{
    mHistoryChanged(mAssignedHistory);
}

void InquiryRdModelProjectionActive::onSupportNotesChange()
{
    mNotesChanged(mSupportNotes);
    notifyChange();
}

void InquiryRdModelProjectionActive::onDummyChanger() {}

// ---- queries

SmartPtr<Inquiry> InquiryRdModelProjectionActive::inquiry() const
{
    return mInquiry;
}

std::string InquiryRdModelProjectionActive::identity() const
{
    return inquiry()->getIdentity();
}

uint32_t InquiryRdModelProjectionActive::inquiryId() const
{
    return inquiry()->id();
}

bool InquiryRdModelProjectionActive::isValid() const
{
    return static_cast<bool>(mInquiry);
}

ReasonOfInquiryCreation InquiryRdModelProjectionActive::reasonOfCreation() const
{
    return mReasonOfCreation;
}

bool InquiryRdModelProjectionActive::reasonOfCreationIsAnSupportCase() const
{
    return Inquiry::reasonOfCreationIsAnSupportCase(reasonOfCreation());
}

bool InquiryRdModelProjectionActive::reasonOfCreationIsA_Session() const
{
    return Inquiry::reasonOfCreationIsA_Session(reasonOfCreation());
}

bool InquiryRdModelProjectionActive::reasonOfCreationIsA_SupportCaseByClient() const
{
    return Inquiry::reasonOfCreationIsA_SupportCaseByClient(reasonOfCreation());
}

bool InquiryRdModelProjectionActive::isActiveInquiry() const
{
    return true;
}

bool InquiryRdModelProjectionActive::inquiryCanBeLookedAtByUser(const SmartPtr<User>& user) const
{
    if (isErased())
        return false;
    if (reasonOfCreationIsAnSupportCase())
        return true;
    const auto supporter = ::dynamic_pointer_cast<Supporter>(user);
    if (supporter ? isReservedSupporter(supporter) : holdsRole(inquiry()->reserver(), user))
        return true;
    return inquiry()->isClientOfInquiry(user);
}

bool InquiryRdModelProjectionActive::hasAssignedClient() const
{
    return mAssignedClient && mAssignedClient->withinInquiry();
}

UserIdentity InquiryRdModelProjectionActive::assignedClientIdentity() const
{
    return inquiry()->assignedClient();
}

SmartPtr<LoggedOnUser> InquiryRdModelProjectionActive::assignedClient() const
{
    return mAssignedClient;
}

bool InquiryRdModelProjectionActive::isAssignedClient(const SmartPtr<LoggedOnUser>& user) const
{
    const UserIdentity client = assignedClientIdentity();
    return !client.empty() && user && client == user->userIdentity();
}

bool InquiryRdModelProjectionActive::isClientOfInquiry(const SmartPtr<User>& user) const
{
    return inquiry()->isClientOfInquiry(user);
}

bool InquiryRdModelProjectionActive::hasAssignedSupporter() const
{
    return inquiry()->isAssigned();
}

std::string InquiryRdModelProjectionActive::assignedSupporterDisplayName() const
{
    return inquiry()->isAssigned() ? inquiry()->assignedSupporter()->displayName() : std::string();
}

SmartPtr<Supporter> InquiryRdModelProjectionActive::assignedSupporter() const
{
    return mAssignedSupporter;
}

bool InquiryRdModelProjectionActive::isAssignedSupporter(const SmartPtr<Supporter>& supporter) const
{
    return inquiry()->isAssignedTo(supporter);
}

bool InquiryRdModelProjectionActive::isAssignedSupporterIdentity(const SmartPtr<Supporter>& supporter) const
{
    const Inquiry::Owner assigned = inquiry()->assignedSupporter();
    return assigned && supporter && assigned->userIdentity() == supporter->userIdentity();
}

bool InquiryRdModelProjectionActive::hasLastAssignedSupporter() const
{
    return inquiry()->hasLastAssignedSupporter();
}

SmartPtr<Supporter> InquiryRdModelProjectionActive::lastAssignedSupporter() const
{
    return mLastAssignedSupporter;
}

bool InquiryRdModelProjectionActive::isReservedSupporter(const SmartPtr<Supporter>& supporter) const
{
    return inquiry()->isReservedFor(supporter);
}

std::string InquiryRdModelProjectionActive::displayNameOfReservedSupporter() const
{
    return inquiry()->isReserved() ? inquiry()->reserver()->displayName() : std::string();
}

std::string InquiryRdModelProjectionActive::accountNameOfReservedSupporter() const
{
    return inquiry()->isReserved() ? inquiry()->reserver()->accountName() : std::string();
}

DateTime InquiryRdModelProjectionActive::creationTime() const
{
    return mCreationTime;
}

DateTime InquiryRdModelProjectionActive::lastAssignedSessionEndTime() const
{
    return mLastAssignedSessionEndTime;
}

std::string InquiryRdModelProjectionActive::assignedSessionIdentity() const
{
    return inquiry()->assignedSession();
}

SmartPtr<Session> InquiryRdModelProjectionActive::assignedSession() const
{
    return mAssignedSession;
}

bool InquiryRdModelProjectionActive::hasAssignedSession() const
{
    return static_cast<bool>(assignedSession());
}

SmartPtr<Chat> InquiryRdModelProjectionActive::assignedSessionChat() const
{
    return mAssignedSessionChat;
}

std::string InquiryRdModelProjectionActive::assignedChatIdentity() const
{
    return identityOf(assignedChat());
}

std::string InquiryRdModelProjectionActive::assignedHistoryIdentity() const
{
    return identityOf(assignedHistory());
}

std::string InquiryRdModelProjectionActive::supportNotesIdentity() const
{
    return identityOf(supportNotes());
}

SmartPtr<Chat> InquiryRdModelProjectionActive::assignedChat() const
{
    return mAssignedChat;
}

SmartPtr<Chat> InquiryRdModelProjectionActive::assignedHistory() const
{
    return mAssignedHistory;
}

SmartPtr<Chat> InquiryRdModelProjectionActive::supportNotes() const
{
    return mSupportNotes;
}

ChatRecord InquiryRdModelProjectionActive::assignedChatRecords() const
{
    return recordsOf(assignedChat());
}

ChatRecord InquiryRdModelProjectionActive::assignedHistoryRecords() const
{
    return recordsOf(assignedHistory());
}

ChatRecord InquiryRdModelProjectionActive::supportNotesRecords() const
{
    return recordsOf(supportNotes());
}

bool InquiryRdModelProjectionActive::hasAssignedChat() const
{
    return static_cast<bool>(assignedChat());
}

bool InquiryRdModelProjectionActive::isMySelfInteresstedInChat(const SmartPtr<User>& user) const
{
    if (isErased() || isFinished())
        return false;
    if (isWithActiveRemoteAccess() && assignedSession()->isSessionParticipant(user))
        return true;
    const auto supporter = ::dynamic_pointer_cast<Supporter>(user);
    return supporter ? isAssignedSupporter(supporter) : holdsRole(inquiry()->assignedSupporter(), user);
}

SmartPtr<LogEventToChatService> InquiryRdModelProjectionActive::logService() const
{
    return mLogService;
}

std::string InquiryRdModelProjectionActive::inquiryDescriptionIdentity() const
{
    return inquiry()->descriptionIdentity();
}

SmartPtr<InquiryDescription> InquiryRdModelProjectionActive::description() const
{
    return mDescription;
}

std::string InquiryRdModelProjectionActive::descriptionContent() const
{
    const SmartPtr<InquiryDescription> bound = description();
    return bound ? bound->description() : std::string();
}

std::string InquiryRdModelProjectionActive::descriptionTitle() const
{
    return mTitle;
}

std::string InquiryRdModelProjectionActive::descriptionClientCompanyName() const
{
    return mClientCompanyName;
}

std::string InquiryRdModelProjectionActive::descriptionClientName() const
{
    return mClientName;
}

std::string InquiryRdModelProjectionActive::descriptionClientPhone() const
{
    return mClientPhone;
}

std::string InquiryRdModelProjectionActive::descriptionClientId() const
{
    return mClientId;
}

CompanyAccountNameIdentity InquiryRdModelProjectionActive::companyNameIdentity() const
{
    return inquiry()->companyNameIdentity();
}

bool InquiryRdModelProjectionActive::isNew() const
{
    return !inquiry()->wasOrIsAssigned();
}

bool InquiryRdModelProjectionActive::isUnclaimed() const
{
    return !isReserved() && !isAssigned();
}

bool InquiryRdModelProjectionActive::isReserved() const
{
    return inquiry()->isReserved();
}

bool InquiryRdModelProjectionActive::isAssigned() const
{
    return static_cast<bool>(mAssignedSupporter);
}

bool InquiryRdModelProjectionActive::lostAssignedSupporter() const
{
    return inquiry()->lostAssignedSupporter();
}

bool InquiryRdModelProjectionActive::isWithActiveRemoteAccess() const
{
    return static_cast<bool>(assignedSession());
}

bool InquiryRdModelProjectionActive::isConnectedToServer() const
{
    return mInquiry && mInquiry->isInSync();
}

bool InquiryRdModelProjectionActive::isFinished() const
{
    return mExplicitState != OpenInquiry || mRecordRemoved;
}

bool InquiryRdModelProjectionActive::isErased() const
{
    return mExplicitState == ErasedInquiry;
}

} // namespace application::dm
