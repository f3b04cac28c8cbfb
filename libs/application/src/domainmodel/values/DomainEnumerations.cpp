#include "domainmodel/values/DomainEnumerations.h"

namespace application::dm {

#define DM_ENTRY(name) {static_cast<int32_t>(name), #name}

const hx::EnumNames& enumNames(CurrentOnlineState)
{
    static const hx::EnumNames names("CurrentOnlineState", {DM_ENTRY(OFFLINE), DM_ENTRY(CONNECTING), DM_ENTRY(ONLINE),
                                                            DM_ENTRY(NEED_USER_INPUT), DM_ENTRY(COUNT)});
    return names;
}

const hx::EnumNames& enumNames(ReasonOfInquiryCreation)
{
    static const hx::EnumNames names(
        "ReasonOfInquiryCreation",
        {DM_ENTRY(Unknown_Reason), DM_ENTRY(ClientCreatedSupportCase), DM_ENTRY(SupporterCreatedSupportCase),
         DM_ENTRY(SupporterCreatedSupportCaseFromSession), DM_ENTRY(EmptySessionForRemoteAccess_Or_Presentation),
         DM_ENTRY(SessionForRemoteHostAccess)});
    return names;
}

const hx::EnumNames& enumNames(UAC_Level_State)
{
    static const hx::EnumNames names("UAC_Level_State",
                                     {DM_ENTRY(Levelable_by_Myself), DM_ENTRY(Levelable_w_OtherAccount),
                                      DM_ENTRY(AdminRights_Active), DM_ENTRY(SystemRights_Active),
                                      DM_ENTRY(Missing_Privileges)});
    return names;
}

#undef DM_ENTRY

} // namespace application::dm
