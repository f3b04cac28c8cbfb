#pragma once
// A company account as the server's authentication functions describe it: e-mail address,
// name and the registered supporters. Decoded from the server's answers by the authentication
// client, read by the account objects; travels as SmartPtr. The encoded form is a complex type
// "CompanyProperties": version "1.0", e-mail, name, then the supporters.

#include "auth/SupporterDescriptionValue.h"
#include "smart_ptr/SmartPtr.h"

#include <string>
#include <vector>

namespace sl {
class Message;
}

namespace service {

class CompanyProperties : public hx::smart_ptr::Obj {
public:
    using Supporters = std::vector<SmartPtr<SupporterDescriptionValue>>;

    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged.
    void deserialize(sl::Message& message);

    std::string email;
    std::string userDefinedName;
    Supporters registeredSupporters;
    std::string version; // as read; empty in a new value
};

} // namespace service
