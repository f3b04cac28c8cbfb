// The arguments that foreign copies send to a session's "logToSession": any event number,
// known or not, with any number of texts, or a record that breaks off. Read through the decoder
// the session's receiver uses, each call ends in exactly one outcome; an event that was read
// reaches both chats once, unchanged, and writes back to the same event.
#include "domainmodel/chat/Chat.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "presentation/JsonMessage.h"
#include "OneOutcomeCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace application::dm;

class CountingChat : public Chat {
public:
    void postLog(const std::string&, const LogEvent& event) override { logged.push_back(event); }
    void postChat(const std::string&, const UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const Comment&) override {}
    void postToLocalOnly(const std::string&, const LogEvent&) override {}
    void setChatRecord(const ChatRecord&) override {}
    ChatRecord getChatRecord() const override { return {}; }
    ChatIdentity identity() const override { return ChatIdentity("Chat~fuzz"); }
    std::vector<LogEvent> logged;
};

// An owning copy before the end of its creation, which takes every event.
class LoggingSession : public SessionImpl {
public:
    explicit LoggingSession(const SmartPtr<LogEventToChatService>& writer) { mLogEventWriter = writer; }
};

bool same(const LogEvent& a, const LogEvent& b)
{
    return a.id == b.id && a.parameters == b.parameters;
}

void checkWrittenBack(const LogEvent& event)
{
    sl::JsonMessage message;
    event.serialize(message);
    LogEvent again;
    try {
        sl::JsonMessage reader;
        reader.reset(message.asCompactString());
        again.deserialize(reader);
    } catch (const std::exception&) {
        std::abort();
    }
    if (!same(again, event))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartPtr<CountingChat> first(new CountingChat), second(new CountingChat);
    SmartPtr<LogEventToChatService> writer(new LogEventToChatService);
    writer->set(LogEventToChatService::Chats(first, second));
    SmartPtr<LoggingSession> session(new LoggingSession(writer));
    using Success = SessionImpl::ResultCallback;
    using Failure = SessionImpl::FailureCallback;
    decodeCallWithOneOutcome<Success, Failure, LogEvent>(text, [&](const LogEvent& event) {
        int answers = 0;
        session->logToSession(event, [&](const std::string&) { ++answers; }, [&](hx::ErrorID) { ++answers; });
        if (answers != 1 || first->logged.size() != 1 || second->logged.size() != 1 ||
            !same(first->logged[0], event) || !same(second->logged[0], event))
            std::abort();
        checkWrittenBack(event);
    });
    return 0;
}
