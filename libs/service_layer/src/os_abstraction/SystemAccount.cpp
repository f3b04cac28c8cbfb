#include "os_abstraction/SystemAccount.h"

#include "presentation/Message.h"
#include "tools/Scrambler.h"

namespace service {

void SystemAccount::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "SystemAccount");
    message.WriteString(user);
    message.WriteString(password.empty() ? password : hx::encrypt(password, 0));
    message.WriteString(domain);
}

void SystemAccount::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadString(user);
    std::string scrambled;
    message.ReadString(scrambled);
    password = hx::decrypt(scrambled);
    message.ReadString(domain);
}

} // namespace service
