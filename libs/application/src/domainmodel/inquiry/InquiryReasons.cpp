#include "domainmodel/inquiry/InquiryReasons.h"

namespace application::dm {

#define DM_ENTRY(name) {static_cast<int32_t>(name), #name}

const hx::EnumNames& enumNames(JoinInquiryReason)
{
    static const hx::EnumNames cJoinSessionReason2String(
        "JoinInquiryReason",
        {DM_ENTRY(UnknownJoinReason), DM_ENTRY(JoinByClientVeryFirstTime), DM_ENTRY(JoinByClientAgain)});
    return cJoinSessionReason2String;
}

const hx::EnumNames& enumNames(LeaveInquiryReason)
{
    static const hx::EnumNames cLeaveSessionReason2String(
        "LeaveInquiryReason",
        {DM_ENTRY(UnknownLeaveReason), DM_ENTRY(LeavedByUser), DM_ENTRY(LeavedDueToLostConnection),
         DM_ENTRY(KickedBySupporter), DM_ENTRY(HostOvertakenByOther), DM_ENTRY(SomebodyLoggedInLocally),
         DM_ENTRY(NumberReasons)});
    return cLeaveSessionReason2String;
}

#undef DM_ENTRY

} // namespace application::dm
