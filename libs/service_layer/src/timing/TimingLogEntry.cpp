/*
 * Writes and reads one entry as three strings in a fixed order, so the two methods must change
 * together; the time crosses as text and is parsed again on arrival.
 */
#include "timing/TimingLogEntry.h"

#include "presentation/Message.h"

namespace service {

void TimingLogEntry::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "TimingLogEntry");
    message.WriteString(name);
    message.WriteString(comment);
    message.WriteString(time.ToISO8601_w_MS(true));
}

void TimingLogEntry::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    std::string timeText;
    message.ReadString(name);
    message.ReadString(comment);
    message.ReadString(timeText);
    bool parsed = false;
    time = hx::time::DateTime::FromISO8601(timeText, parsed);
}

} // namespace service
