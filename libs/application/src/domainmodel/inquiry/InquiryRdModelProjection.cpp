#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

InquiryRdModelProjection::InquiryRdModelProjection() = default;

InquiryRdModelProjection::~InquiryRdModelProjection()
{
    endConnections();
}

void InquiryRdModelProjection::onCreationDone()
{
    DomainObject::onCreationDone();
}

void InquiryRdModelProjection::onShutdownBegin()
{
    endConnections();
}

void InquiryRdModelProjection::endConnections()
{
    disconnect_all();
    DomainObject::onShutdownBegin();
}

InquiryRdModelProjection::SupporterChangedEvent& InquiryRdModelProjection::supporterChangedEvent()
{
    return mSupporterChanged;
}

InquiryRdModelProjection::ClientChangedEvent& InquiryRdModelProjection::clientChangedEvent()
{
    return mClientChanged;
}

InquiryRdModelProjection::SessionChangedEvent& InquiryRdModelProjection::sessionChangedEvent()
{
    return mSessionChanged;
}

InquiryRdModelProjection::ChatChangedEvent& InquiryRdModelProjection::chatChangedEvent()
{
    return mChatChanged;
}

InquiryRdModelProjection::ChatChangedEvent& InquiryRdModelProjection::historyChangedEvent()
{
    return mHistoryChanged;
}

InquiryRdModelProjection::ChatChangedEvent& InquiryRdModelProjection::notesChangedEvent()
{
    return mNotesChanged;
}

InquiryRdModelProjection::ModelChangedEvent& InquiryRdModelProjection::inquiryModelChangedEvent()
{
    return mInquiryModelChanged;
}

} // namespace application::dm
