#include "domainmodel/SessionCreationHelper.h"

#include "domainmodel/Chat.h"
#include "domainmodel/Inquiry.h"
#include "domainmodel/RemoteAccessConfigurationValue.h"
#include "domainmodel/Taxameter.h"
#include "domainmodel/log/LogEventToChatService.h"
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
