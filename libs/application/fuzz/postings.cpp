// Log events, postings and chat records as other clients send and store them: the JSON text of
// a server record (a chat's postings, an archived support case's chat record), the arguments
// of a remote call, and a peer's XML message. The landed boundary readers contain what the
// messages throw: a stored text either reads, and then writes a text that reads back to
// itself, or leaves the value as it was; a call is either made or refused, never neither.
// Whatever was read shows its display texts.
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/ServerDO.h"
#include "OneOutcomeCall.h"

#include "presentation/ArgCoder.h"
#include "presentation/XmlMessage.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using application::dm::ChatRecord;
using application::dm::LogEvent;
using application::dm::Posting;
using application::dm::ServerDO;

void show(const LogEvent& event)
{
    application::dm::mergeTextWithTokens(application::dm::getLogTextByID(event.id), event.parameters);
}

void show(const SmartPtr<Posting>& posting)
{
    if (posting)
        posting->postingText();
}

void show(const ChatRecord& record)
{
    for (const auto& entry : record)
        show(entry.second);
}

template <class T> void readStored(const std::string& text)
{
    T value{};
    const std::string fresh = ServerDO::valueText(value);
    if (!ServerDO::readValue(text, &value)) {
        if (ServerDO::valueText(value) != fresh)
            std::abort();
        return;
    }
    show(value);
    const std::string once = ServerDO::valueText(value);
    T copy{};
    if (!ServerDO::readValue(once, &copy) || ServerDO::valueText(copy) != once)
        std::abort();
}

template <class T> void readFromPeer(const std::string& text)
{
    SmartPtr<sl::XmlMessage> message(new sl::XmlMessage);
    message->reset(text);
    T value{};
    sl::RpcProperty<T>::deserialize(&value, *message);
    show(value);
}

// The text as the arguments of a session's function that takes one event.
void callWithEvent(const std::string& text)
{
    decodeCallWithOneOutcome<sl::ArgDecoder::SuccessCallback, sl::ArgDecoder::FailureCallback, LogEvent>(
        text, [](const LogEvent& event) { show(event); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readStored<LogEvent>(text);
    readStored<SmartPtr<Posting>>(text);
    readStored<ChatRecord>(text);
    callWithEvent(text);
    readFromPeer<LogEvent>(text);
    readFromPeer<SmartPtr<Posting>>(text);
    readFromPeer<ChatRecord>(text);
    return 0;
}
