#pragma once
// One supporter of a company account as the server's authentication functions describe it:
// account and display name, phone and role set. Decoded from the server's answers by the
// authentication client, read by the account objects; travels as SmartPtr. The encoded form
// is a complex type "SupporterDescriptionValue": version "1.0", account name, display name,
// phone, then the role names, one per set bit from the lowest up.

#include "auth/SupporterRole.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {

class SupporterDescriptionValue : public hx::smart_ptr::Obj {
public:
    SupporterDescriptionValue() = default;
    SupporterDescriptionValue(const std::string& displayName, const std::string& accountName, const std::string& phone,
                              uint32_t role);

    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged. A role
    // name not in the table is logged and adds no bit.
    void deserialize(sl::Message& message);

    std::string accountName;
    std::string displayName;
    std::string phone;
    uint32_t roles = localAdmin;
    std::string version; // as read; empty in a new value
};

} // namespace service
