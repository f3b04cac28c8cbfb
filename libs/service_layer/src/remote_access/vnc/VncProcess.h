#pragma once
// The VNC server program "quvvncserver" of the Helpers folder, run through "watchrun": it is
// told its address on the command line and its password on the first line of its standard
// input, where no other user can read it, and ends on "stop\n".

#include "threading/unix/ManagedProcessBase.h"
#include "threading/unix/ManagedServerProcess.h"

#include <string>

namespace service::app_sharing {

class VncProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
    VncProcess() : ManagedProcessBase(false, true) {}

    // "../Helpers/quvvncserver" from the application's folder, made canonical.
    std::string executablePath() override;
    // A fresh password: eight lower-case letters or digits from the system's random source.
    void generateServerPassword();
    const std::string& password() const { return mPassword; }
    // Hands the password to the started program; before any other input.
    hx::ErrorID sendPassword();
    // Asks the program to end; the answer is not looked at.
    void stop();

protected:
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor& line) override;

private:
    std::string mPassword;
};

} // namespace service::app_sharing
