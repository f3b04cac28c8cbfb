#pragma once
// The server record of one computer, as the repository facade reads it: the identity of the
// computer's support-case list and the users signed on at it. The record's keys and the
// operations that write them belong to the computer class that implements this one; the
// server-object repository creates that class under the type word "Computer". Owner thread
// (the main thread) only.

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <deque>

namespace application::dm {

class Computer : public ServerDO {
public:
    static std::string type() { return "Computer"; }
    std::string getType() const override { return type(); }

    // "Inquiries", "~" and the name part of the computer's identity; empty for an empty name.
    Identity computerInquriesIdentity() const;
    // The logged-on users' identities, then the console users'.
    virtual std::deque<Identity> allUsersIdentities() const = 0;
};

} // namespace application::dm
