#pragma once
// Why a customer entered or left a support case. Both travel inside the participant entries
// of a support case's record by name, never by number, so the names are part of the record
// format; a name that is not listed (or an empty text) reads as the unknown reason.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum JoinInquiryReason : int32_t {
    UnknownJoinReason = 0,
    JoinByClientVeryFirstTime = 1,
    JoinByClientAgain = 2,
};

enum LeaveInquiryReason : int32_t {
    UnknownLeaveReason = 0,
    LeavedByUser = 1,
    LeavedDueToLostConnection = 2,
    KickedBySupporter = 3,
    HostOvertakenByOther = 4,
    SomebodyLoggedInLocally = 5,
    // The number of reasons; it has a name and reads and prints like the others.
    NumberReasons = 6,
};

const hx::EnumNames& enumNames(JoinInquiryReason);
const hx::EnumNames& enumNames(LeaveInquiryReason);

HX_ENUM_STREAM_OPERATORS(JoinInquiryReason)
HX_ENUM_STREAM_OPERATORS(LeaveInquiryReason)

} // namespace application::dm
