#pragma once
// The distributed object through which peers reach the screen of one OS login session; the
// local computer's implementation registers its creator under this type word. Owner thread
// only, like every distributed object.

#include "domainmodel/DistributedDO_Base.h"

namespace application::dm {

class WindowsSessionResource : public DistributedDO_Base {
public:
    static std::string type() { return "WindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.5"; }
};

} // namespace application::dm
