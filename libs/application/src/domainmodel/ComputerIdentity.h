#pragma once
// The identity of a computer: the type word "Computer", "~" and the computer's name. A plain
// value.

#include "domainmodel/Identity.h"

namespace application::dm {

class ComputerIdentity : public Identity {
public:
    ComputerIdentity() = default;
    explicit ComputerIdentity(const std::string& name) : Identity("Computer", name) {}
};

} // namespace application::dm
