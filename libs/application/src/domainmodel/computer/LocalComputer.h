#pragma once
// This computer as the process running on it sees it: a local singleton under the type word
// "LocalComputer" that holds the computer's server record, the logged-on and console users
// signed on to it, and the watcher of the support case the computer takes part in. A process
// without an implementation registered finds no object. Owner thread (the main thread) only.

#include "delegate/Signals.h"
#include "domainmodel/DomainObject.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace application::dm {

class Computer;
class ConsoleUser;
class LocalComputerInquiry;
class LoggedOnUser;

class LocalComputer : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LocalComputer"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Empty until the record is found or created on the server.
    virtual SmartPtr<Computer> computer() const = 0;
    // The name part of the record's identity; empty without a record.
    virtual std::string displayName() const = 0;
    // The users signed on to the record; empty while the login session does not show them.
    virtual SmartPtr<LoggedOnUser> loggedOnUserPtr() const = 0;
    virtual SmartPtr<ConsoleUser> consoleUserPtr() const = 0;
    virtual SmartPtr<LocalComputerInquiry> localComputerInquiry() const = 0;
    // Whether an SFTP file transfer of a session is under way.
    virtual bool hasActiveFileTransfers() const = 0;
    virtual bool isAdHocSessionForbidden() const = 0;
    // Raised when the customer presses the emergency-stop key.
    virtual hx::delegate::signal0<>& hotKeyEvent() = 0;
};

} // namespace application::dm
