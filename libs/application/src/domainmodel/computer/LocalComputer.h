#pragma once
// This computer as the support-case side sees it: a local singleton under the type word
// "LocalComputer" that knows the user logged on here. Implemented by whoever keeps the local
// computer; a process without an implementation finds no object and no logged-on user.
// Owner thread (the main thread) only.

#include "domainmodel/DomainObject.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class Computer;
class ConsoleUser;
class LoggedOnUser;

class LocalComputer : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LocalComputer"; }
    std::string getType() const override { return type(); }

    // The computer's server record; empty before it is found.
    virtual SmartPtr<Computer> computer() const = 0;
    // Empty when nobody is logged on here.
    virtual SmartPtr<LoggedOnUser> loggedOnUserPtr() const = 0;
    // Empty while nobody uses the console.
    virtual SmartPtr<ConsoleUser> consoleUserPtr() const = 0;
};

} // namespace application::dm
