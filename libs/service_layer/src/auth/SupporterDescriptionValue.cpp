#include "auth/SupporterDescriptionValue.h"

#include "Reflection.h"
#include "log/FullLog.h"

#include <sstream>
#include <vector>

namespace service {

namespace {

using Names = std::vector<std::string>;

Names roleNames(uint32_t roles)
{
    Names names;
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((roles & bit) == 0)
            continue;
        std::ostringstream name;
        name << static_cast<SupporterRole>(bit);
        names.push_back(name.str());
    }
    return names;
}

uint32_t rolesOf(const Names& names)
{
    const hx::String2EnumMap& known = enumNames(SupporterRole{}).reverse();
    uint32_t roles = 0;
    for (const std::string& name : names) {
        const auto found = known.find(name);
        if (found != known.end())
            roles |= static_cast<uint32_t>(found->second);
        else
            hx::FullLog(hx::LogWarning) << "unknown supporter role of " << name.size() << " characters ignored"
                                        << std::endl;
    }
    return roles;
}

} // namespace

SupporterDescriptionValue::SupporterDescriptionValue(const std::string& displayName, const std::string& accountName,
                                                     const std::string& phone, uint32_t role)
    : accountName(accountName), displayName(displayName), phone(phone), roles(role)
{
}

void SupporterDescriptionValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "SupporterDescriptionValue");
    message.WriteString(getVersion());
    message.WriteString(accountName);
    message.WriteString(displayName);
    message.WriteString(phone);
    Names names = roleNames(roles);
    sl::RpcProperty<Names>::serialize(message, &names);
}

void SupporterDescriptionValue::deserialize(sl::Message& message)
{
    std::string readVersion, readAccount, readDisplay, readPhone;
    Names names;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(readVersion);
        message.ReadString(readAccount);
        message.ReadString(readDisplay);
        message.ReadString(readPhone);
        sl::RpcProperty<Names>::deserialize(&names, message);
    }
    version = readVersion;
    accountName = readAccount;
    displayName = readDisplay;
    phone = readPhone;
    roles = rolesOf(names);
}

} // namespace service
