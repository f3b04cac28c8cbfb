#pragma once
// An operating-system account to start a process under or to ask about: user name (empty
// for the user logged on in the target session), password and domain. Its record
// "SystemAccount" holds the three texts with the password scrambled for transport. A plain
// value.

#include <string>

namespace sl {
class Message;
}

namespace service {

struct SystemAccount {
    std::string user;
    std::string password;
    std::string domain;

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

} // namespace service
