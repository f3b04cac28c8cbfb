#pragma once
// melko::ComponentInfo: one component of a package, as far as the repository needs it: its
// kind and its version. The update descriptions fill it. A plain value.

#include "startup/ProductEnums.h"
#include "startup/VersionInfo.h"

namespace melko {

struct ComponentInfo {
    ComponentInfo() = default;
    ComponentInfo(COMPONENT kind, const VersionInfo& version) : mComponent(kind), mVersion(version) {}

    COMPONENT mComponent = unknown;
    VersionInfo mVersion;
};

} // namespace melko
