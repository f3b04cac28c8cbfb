#pragma once
// Posts every log event of a session into two chats at once, as a log posting from "System":
// first into the first chat, then into the second. Each chat stamps its own posting and sends
// it through its own throttle. Made through the local repository with the pair of chats,
// which it keeps alive; owner thread (the main thread) only.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/session/LogEvent.h"

#include <string>
#include <utility>

namespace application::dm {

class LogEventToChatService : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    ~LogEventToChatService() override;

    static std::string type() { return "LogEventToChatService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    // The configuration, once when the service is made.
    void set(const Chats& pair);
    // A null chat of the pair is left out.
    void log(const LogEvent& event);

private:
    Chats chats;
};

} // namespace application::dm
