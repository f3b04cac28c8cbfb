#pragma once
// The company's settings of the support cases that the supporters of the end-to-end runs open
// (the supporter party of the support-case scenario, the scripted supporter): the customer is
// asked before he shows his screen, the session stays open when he leaves for a moment, the
// visible closing comment is asked for, and the session logs go to the run's folder.

#include "domainmodel/config/Comment.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include <string>

namespace test_support {

inline SmartPtr<application::dm::RemoteAccessConfigurationValue>
supportCaseSettings(const application::dm::Comment& endComment, const std::string& logFolder)
{
    auto value = application::dm::RemoteAccessConfigurationValue::createWithDefaults();
    value->askForSupportPermissionByGuest = true;
    value->closeSessionIfLastClientHasLeft = false;
    value->sessionEndCommentsRequested = true;
    value->sessionComments(endComment);
    value->sessionLogPath = logFolder;
    return value;
}

} // namespace test_support
