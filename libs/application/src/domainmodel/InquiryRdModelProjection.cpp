#include "domainmodel/InquiryRdModelProjection.h"

#include "domainmodel/Chat.h"
#include "domainmodel/Inquiry.h"
#include "domainmodel/InquiryDescription.h"
#include "domainmodel/Session.h"
#include "domainmodel/log/LogEventToChatService.h"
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
