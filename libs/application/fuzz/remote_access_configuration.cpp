// Remote-access configurations as other participants send them inside a session's state or an
// archived session entry, the input taken as a JSON and as an XML message. A record that does
// not read is refused and leaves the value as it was; what reads writes a record that reads
// back to the same text, never carries the recording start, and holds a comment list whose
// invisible comments can all be taken out.
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using application::dm::RemoteAccessConfigurationValue;

std::string written(const RemoteAccessConfigurationValue& value)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    value.serialize(*message);
    return message->asCompactString();
}

// The comment list empties by taking out every invisible comment and removing each timing.
void drainComments(RemoteAccessConfigurationValue& value)
{
    using namespace application::dm;
    SessionComments& comments = value.sessionComments;
    for (SessionCommentTiming timing : {COMMENT_AT_SESSION_START, COMMENT_AT_FIRST_GUEST_ENTER, COMMENT_AT_SESSION_END}) {
        const size_t before = comments.size();
        Comment taken;
        size_t pops = 0;
        while (comments.popInvisibleByTiming(timing, taken)) {
            if (taken.timing != timing || !taken.isInvisible() || ++pops > before)
                std::abort();
        }
        comments.removeCommentsOfTiming(timing);
        for (const auto& entry : comments) {
            if (entry.second.timing == timing)
                std::abort();
        }
    }
}

void check(sl::Message& message)
{
    SmartPtr<RemoteAccessConfigurationValue> value = RemoteAccessConfigurationValue::createWithDefaults();
    const std::string fresh = written(*value);
    if (!value->deserialize(message)) {
        if (written(*value) != fresh)
            std::abort();
        return;
    }
    if (value->automaticRecordingStart)
        std::abort();
    const std::string once = written(*value);
    SmartPtr<sl::JsonMessage> again(new sl::JsonMessage);
    again->reset(once);
    SmartPtr<RemoteAccessConfigurationValue> copy = RemoteAccessConfigurationValue::createWithDefaults();
    if (!copy->deserialize(*again) || written(*copy) != once)
        std::abort();
    drainComments(*value);
}

void asJson(const std::string& text)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(text);
    check(*message);
}

void asXml(const std::string& text)
{
    SmartPtr<sl::XmlMessage> message(new sl::XmlMessage);
    message->reset(text);
    check(*message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    asJson(text);
    asXml(text);
    return 0;
}
