#include "domainmodel/log/LogEventToChatService.h"

namespace application::dm {

namespace {

const char* const cSender = "System";

} // namespace

// Connections left at destruction would be reported as a fault of the receiver.
LogEventToChatService::~LogEventToChatService()
{
    disconnect_all();
}

void LogEventToChatService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

void LogEventToChatService::set(const Chats& pair)
{
    chats = pair;
}

void LogEventToChatService::log(const LogEvent& event)
{
    for (const SmartPtr<Chat>& chat : {chats.first, chats.second})
        if (chat)
            chat->postLog(cSender, event);
}

} // namespace application::dm
