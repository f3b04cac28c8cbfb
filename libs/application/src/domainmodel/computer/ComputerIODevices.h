#pragma once
// The local input and output devices as a support case wants them while a supporter sees or
// controls this computer's screen: apply puts them into a policy's state, tryRestore brings
// back the state they had before the first apply. A local singleton of the main thread.

#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include <string>

namespace application::dm {

class ComputerIODevices : public DomainObjectTraits<1> {
public:
    static std::string type() { return "ComputerIODevices"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Saves the current state when nothing is applied yet, then realises the policy.
    virtual void apply(ComputerIODevicesPolicy policy) = 0;
    // Realises the saved state when a policy is applied; otherwise does nothing.
    virtual void tryRestore() = 0;
};

} // namespace application::dm
