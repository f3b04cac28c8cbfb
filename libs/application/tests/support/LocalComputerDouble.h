#pragma once
// The local computer as far as its support-case watcher asks it: its record and its two
// users, set by the test; a change is announced by the test through notifyChange().

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"

namespace test_support {

class LocalComputerDouble : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return record; }
    SmartPtr<application::dm::LoggedOnUser> loggedOnUserPtr() const override { return loggedOn; }
    SmartPtr<application::dm::ConsoleUser> consoleUserPtr() const override { return console; }

    SmartPtr<application::dm::Computer> record;
    SmartPtr<application::dm::LoggedOnUser> loggedOn;
    SmartPtr<application::dm::ConsoleUser> console;
};

} // namespace test_support
