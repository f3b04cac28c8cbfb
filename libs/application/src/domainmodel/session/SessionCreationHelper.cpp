#include "domainmodel/session/SessionCreationHelper.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

SmartPtr<SessionCreationHelper>
SessionCreationHelper::create(const SmartPtr<Supporter>& supporter, const SmartPtr<Taxameter>& taxameter,
                              const SmartPtr<LogEventToChatService>& logEventWriter, const SmartPtr<Inquiry>& inquiry,
                              const SmartPtr<RemoteAccessConfigurationValue>& configuration,
                              const SmartPtr<Chat>& notesChat, const SessionNameIdentity& sessionName,
                              const std::string& sessionNameLockCode, const SplashScreenUrlValue& endSplashScreen,
                              const DateTime& creationTime)
{
    SmartPtr<SessionCreationHelper> bundle(new SessionCreationHelper);
    bundle->supporter = supporter;
    bundle->taxameter = taxameter;
    bundle->logEventWriter = logEventWriter;
    bundle->inquiry = inquiry;
    bundle->configuration = configuration;
    bundle->notesChat = notesChat;
    bundle->sessionName = sessionName;
    bundle->sessionNameLockCode = sessionNameLockCode;
    bundle->endSplashScreen = endSplashScreen;
    bundle->creationTime = creationTime;
    return bundle;
}

} // namespace application::dm
