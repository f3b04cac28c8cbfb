#pragma once
// A computer record for tests that only need its identity: no users are signed on at it.

#include "domainmodel/computer/Computer.h"

#include <deque>
#include <string>

namespace test_support {

class ComputerDouble : public application::dm::Computer {
public:
    std::deque<application::dm::Identity> allUsersIdentities() const override { return {}; }
};

// An unbound computer under the identity.
inline SmartPtr<application::dm::Computer> computerNamed(const std::string& identity)
{
    SmartPtr<application::dm::Computer> computer(new ComputerDouble);
    computer->bind(nullptr, nullptr, identity);
    return computer;
}

} // namespace test_support
