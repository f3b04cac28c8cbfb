#pragma once
// Everything the session factory hands to a new owning copy of a session, in one bundle. The
// session takes the values over in its own order; the bundle itself does nothing else.

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class Chat;
class Inquiry;
class LogEventToChatService;
class RemoteAccessConfigurationValue;
class Supporter;
class Taxameter;

class SessionCreationHelper : public hx::smart_ptr::Obj, public DO_Shortcuts {
public:
    static SmartPtr<SessionCreationHelper>
    create(const SmartPtr<Supporter>& supporter, const SmartPtr<Taxameter>& taxameter,
           const SmartPtr<LogEventToChatService>& logEventWriter, const SmartPtr<Inquiry>& inquiry,
           const SmartPtr<RemoteAccessConfigurationValue>& configuration, const SmartPtr<Chat>& notesChat,
           const SessionNameIdentity& sessionName, const std::string& sessionNameLockCode,
           const SplashScreenUrlValue& endSplashScreen, const DateTime& creationTime);

    SmartPtr<Supporter> supporter;
    SmartPtr<Taxameter> taxameter;
    SmartPtr<LogEventToChatService> logEventWriter;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<RemoteAccessConfigurationValue> configuration;
    SmartPtr<Chat> notesChat;
    SessionNameIdentity sessionName;
    std::string sessionNameLockCode;
    SplashScreenUrlValue endSplashScreen;
    DateTime creationTime;
};

} // namespace application::dm
