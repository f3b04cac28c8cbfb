#include "domainmodel/resource/AttachOptions.h"

#include "Reflection.h"
#include "presentation/Message.h"

#include <array>

namespace application::dm {

namespace {

const std::array<const char*, 4> cFinishNames = {"ByRequest", "IfParentFinishes", "IfCmdFinishes",
                                                 "IfParentAndCmdFinishes"};

std::string finishName(::service::PsFinishMode mode)
{
    if (mode < cFinishNames.size())
        return cFinishNames[mode];
    return "unknown PsFinishMode id (" + std::to_string(uint32_t(mode)) + ")";
}

::service::PsFinishMode finishOf(const std::string& name)
{
    for (uint32_t mode = 0; mode < cFinishNames.size(); ++mode)
        if (name == cFinishNames[mode])
            return ::service::PsFinishMode(mode);
    return ::service::ByRequest;
}

} // namespace

void AttachOptions::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "AttachOptions");
    message.WriteString("1.0");
    companyId.serialize(message);
    sl::RpcProperty<Pairs>::serialize(message, const_cast<Pairs*>(&custom));
    message.WriteString(finishName(finish));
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
    read.finish = finishOf(finishText);
    *this = read;
}

} // namespace application::dm
