#pragma once
// A remote-access session as a distributed object of its owning process; the repository
// facade finds it by address. The session class of the session subsystem implements it.
// Owner thread only, like every distributed object.

#include "domainmodel/DistributedDO.h"

namespace application::dm {

class Session : public DistributedDO {
public:
    static std::string type() { return "Session"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
