#include "domainmodel/resource/ExecutableOptionsEx.h"

#include "presentation/Message.h"

namespace application::dm {

void ExecutableOptionsEx::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "ExecutableOptionsEx");
    message.WriteString("1.0");
    writeFields(message);
}

void ExecutableOptionsEx::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    std::string version;
    message.ReadString(version);
    readFields(message);
}

} // namespace application::dm
