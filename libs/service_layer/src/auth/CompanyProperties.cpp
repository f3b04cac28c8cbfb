#include "auth/CompanyProperties.h"

#include "Reflection.h"

namespace service {

void CompanyProperties::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "CompanyProperties");
    message.WriteString(getVersion());
    message.WriteString(email);
    message.WriteString(userDefinedName);
    sl::RpcProperty<Supporters>::serialize(message, const_cast<Supporters*>(&registeredSupporters));
}

void CompanyProperties::deserialize(sl::Message& message)
{
    std::string readVersion, readEmail, readName;
    Supporters readSupporters;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(readVersion);
        message.ReadString(readEmail);
        message.ReadString(readName);
        sl::RpcProperty<Supporters>::deserialize(&readSupporters, message);
    }
    version = readVersion;
    email = readEmail;
    userDefinedName = readName;
    registeredSupporters = readSupporters;
}

} // namespace service
