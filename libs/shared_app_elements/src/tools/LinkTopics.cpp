#include "tools/LinkTopics.h"

namespace tools {

// The enumerator as written ("JumplinkMethod::faq"); the name table keeps the part after the
// class name.
#define LINK_TOPIC_ENTRY(enumerator) {static_cast<int32_t>(enumerator), #enumerator}

const hx::EnumNames& enumNames(JumplinkMethod)
{
    static const hx::EnumNames names(
        "JumplinkMethod",
        {LINK_TOPIC_ENTRY(JumplinkMethod::faq), LINK_TOPIC_ENTRY(JumplinkMethod::startguest),
         LINK_TOPIC_ENTRY(JumplinkMethod::download), LINK_TOPIC_ENTRY(JumplinkMethod::update),
         LINK_TOPIC_ENTRY(JumplinkMethod::manual), LINK_TOPIC_ENTRY(JumplinkMethod::maintenance),
         LINK_TOPIC_ENTRY(JumplinkMethod::releasenotes), LINK_TOPIC_ENTRY(JumplinkMethod::client_download),
         LINK_TOPIC_ENTRY(JumplinkMethod::sampleAdscreen), LINK_TOPIC_ENTRY(JumplinkMethod::toWebShop),
         LINK_TOPIC_ENTRY(JumplinkMethod::customerFeedback), LINK_TOPIC_ENTRY(JumplinkMethod::zelbrin_limits),
         LINK_TOPIC_ENTRY(JumplinkMethod::tool_integration), LINK_TOPIC_ENTRY(JumplinkMethod::sales_contact),
         LINK_TOPIC_ENTRY(JumplinkMethod::sales), LINK_TOPIC_ENTRY(JumplinkMethod::remote_diagnosis_manual)});
    return names;
}

const hx::EnumNames& enumNames(FAQ_Topic)
{
    static const hx::EnumNames names(
        "FAQ_Topic",
        {LINK_TOPIC_ENTRY(FAQ_Topic::TLX_CHANGES_QUV12_TO_15), LINK_TOPIC_ENTRY(FAQ_Topic::WHY_ARE_SUPPORT_REQUESTS_LIMITED),
         LINK_TOPIC_ENTRY(FAQ_Topic::WHAT_IS_A_GRAVATAR), LINK_TOPIC_ENTRY(FAQ_Topic::TLX_HOWTO),
         LINK_TOPIC_ENTRY(FAQ_Topic::ADVANTAGES_OF_LOGIN), LINK_TOPIC_ENTRY(FAQ_Topic::HOW_TO_ADD_REMOTE_HOST),
         LINK_TOPIC_ENTRY(FAQ_Topic::REMOTE_HOST_LIMIT), LINK_TOPIC_ENTRY(FAQ_Topic::SESSION_LIMIT_REACHED),
         LINK_TOPIC_ENTRY(FAQ_Topic::WORK_PLACE_LIMIT_REACHED), LINK_TOPIC_ENTRY(FAQ_Topic::SUPPORTER_ROLES),
         LINK_TOPIC_ENTRY(FAQ_Topic::COMPANY_ID_AND_LINKS), LINK_TOPIC_ENTRY(FAQ_Topic::HOW_TO_CHANGE_SERVER),
         LINK_TOPIC_ENTRY(FAQ_Topic::LICENCE_CHANGE_INFORMATION), LINK_TOPIC_ENTRY(FAQ_Topic::SETUP_PROFIL_IMAGE),
         LINK_TOPIC_ENTRY(FAQ_Topic::CLIENT_HELP)});
    return names;
}

const hx::EnumNames& enumNames(Feedback_Topic)
{
    static const hx::EnumNames names(
        "Feedback_Topic",
        {LINK_TOPIC_ENTRY(Feedback_Topic::POSTUNINSTALL), LINK_TOPIC_ENTRY(Feedback_Topic::LIKE),
         LINK_TOPIC_ENTRY(Feedback_Topic::DONT_LIKE), LINK_TOPIC_ENTRY(Feedback_Topic::SUPPORT_REQUEST),
         LINK_TOPIC_ENTRY(Feedback_Topic::IDEA)});
    return names;
}

#undef LINK_TOPIC_ENTRY

} // namespace tools
