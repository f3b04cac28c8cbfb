#include "domainmodel/resource/AttachOptions.h"

#include "Reflection.h"
#include "presentation/Message.h"
#include "startup/ProductEnums.h"

#include <optional>
#include <stdexcept>

namespace application::dm {

void AttachOptions::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "AttachOptions");
    message.WriteString("1.0");
    companyId.serialize(message);
    sl::RpcProperty<Pairs>::serialize(message, const_cast<Pairs*>(&custom));
    message.WriteString(hx::toString(finish));
}

void AttachOptions::deserialize(sl::Message& message)
{
    AttachOptions read;
    std::string version, finishText;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        read.companyId.deserialize(message);
        sl::RpcProperty<Pairs>::deserialize(&read.custom, message);
        message.ReadString(finishText);
    }
    const std::optional<::service::PsFinishMode> mode = hx::readValue<::service::PsFinishMode>(finishText);
    // The word is a peer's text: the error names no part of it.
    if (!mode)
        throw std::runtime_error("the finish mode of attach options has no known name");
    read.finish = *mode;
    *this = read;
}

} // namespace application::dm
