#pragma once
// The identity of a computer: the type word "Computer", "~" and the computer's name; a text
// that is a complete identity already is taken whole. A plain value.

#include "domainmodel/values/Identity.h"

namespace application::dm {

class ComputerIdentity : public Identity {
public:
    ComputerIdentity() = default;
    ComputerIdentity(const std::string& text) : Identity(typeWord(), text) {}
    ComputerIdentity(const char* text) : Identity(typeWord(), text) {}
    static std::string typeWord() { return "Computer"; }
};

} // namespace application::dm
