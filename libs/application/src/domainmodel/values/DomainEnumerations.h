#pragma once
// The small named enumerations of the domain model, with their name tables (a name is the
// enumerator without namespace) and stream operators: an unknown value prints
// "unknown <enumeration> id (<number>)", an unknown name sets the stream's fail state.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum CurrentOnlineState : int32_t { OFFLINE = 0, CONNECTING = 1, ONLINE = 2, NEED_USER_INPUT = 3, COUNT = 4 };

enum ReasonOfInquiryCreation : int32_t {
    Unknown_Reason = 0,
    ClientCreatedSupportCase = 1,
    SupporterCreatedSupportCase = 2,
    SupporterCreatedSupportCaseFromSession = 3,
    EmptySessionForRemoteAccess_Or_Presentation = 4,
    SessionForRemoteHostAccess = 5,
};

enum UAC_Level_State : int32_t {
    Levelable_by_Myself = 0,
    Levelable_w_OtherAccount = 1,
    AdminRights_Active = 2,
    SystemRights_Active = 3,
    Missing_Privileges = 4,
};

const hx::EnumNames& enumNames(CurrentOnlineState);
const hx::EnumNames& enumNames(ReasonOfInquiryCreation);
const hx::EnumNames& enumNames(UAC_Level_State);

HX_ENUM_STREAM_OPERATORS(CurrentOnlineState)
HX_ENUM_STREAM_OPERATORS(ReasonOfInquiryCreation)
HX_ENUM_STREAM_OPERATORS(UAC_Level_State)

} // namespace application::dm
