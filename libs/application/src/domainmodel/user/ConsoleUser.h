#pragma once
// The user at the computer's console session, whoever is logged on there: logon name always
// "Console"; its owner follows the local computer's current support case. Made by the local
// computer while the process runs in the console session; copies of it elsewhere. Owner
// thread only.

#include "domainmodel/user/UserImpl.h"

namespace application::dm {

class ConsoleUser : public UserImpl {
public:
    static constexpr const char* cDefaultConsoleUserLogonName = "Console";

    static std::string type() { return "ConsoleUser"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    std::string logonName() const override { return cDefaultConsoleUserLogonName; }
};

} // namespace application::dm
