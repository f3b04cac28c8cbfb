#pragma once
// The named targets of the web links: which page of the web portal a jump link opens, which
// FAQ entry and what a feedback link is about. The link builder prints these names into the
// query ("func", "topic"), so they are part of the portal's interface and must stay exactly as
// they are; reading accepts only these names, case-sensitively. The values are fixed too, also
// where they do not follow the topics' order.

#include "EnumNames.h"

#include <cstdint>

namespace tools {

enum class JumplinkMethod : int32_t {
    faq = 1,
    startguest = 2,
    download = 3,
    update = 4,
    manual = 5,
    maintenance = 6,
    releasenotes = 7,
    client_download = 8,
    sampleAdscreen = 9,
    toWebShop = 10,
    customerFeedback = 11,
    zelbrin_limits = 12,
    tool_integration = 13,
    sales_contact = 14,
    sales = 15,
    remote_diagnosis_manual = 16,
};

enum class FAQ_Topic : int32_t {
    TLX_CHANGES_QUV12_TO_15 = 0,
    WHY_ARE_SUPPORT_REQUESTS_LIMITED = 1,
    WHAT_IS_A_GRAVATAR = 2,
    TLX_HOWTO = 3,
    ADVANTAGES_OF_LOGIN = 4,
    HOW_TO_ADD_REMOTE_HOST = 5,
    REMOTE_HOST_LIMIT = 6,
    SESSION_LIMIT_REACHED = 7,
    WORK_PLACE_LIMIT_REACHED = 8,
    SUPPORTER_ROLES = 9,
    COMPANY_ID_AND_LINKS = 10,
    HOW_TO_CHANGE_SERVER = 11,
    LICENCE_CHANGE_INFORMATION = 12,
    SETUP_PROFIL_IMAGE = 13,
    CLIENT_HELP = 14,
};

enum class Feedback_Topic : int32_t {
    POSTUNINSTALL = 0,
    LIKE = 1,
    DONT_LIKE = 2,
    SUPPORT_REQUEST = 3,
    IDEA = 4,
};

const hx::EnumNames& enumNames(JumplinkMethod);
const hx::EnumNames& enumNames(FAQ_Topic);
const hx::EnumNames& enumNames(Feedback_Topic);

HX_ENUM_STREAM_OPERATORS(JumplinkMethod)
HX_ENUM_STREAM_OPERATORS(FAQ_Topic)
HX_ENUM_STREAM_OPERATORS(Feedback_Topic)

} // namespace tools
