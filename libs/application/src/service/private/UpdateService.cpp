#include "service/private/UpdateService.h"

namespace service {

bool IUpdateComponent::EntryPoint::operator==(const EntryPoint& other) const
{
    const bool sameVersion = version.isAny() || other.version.isAny()
        || (!version.less(other.version) && !other.version.less(version));
    return entry == other.entry && sameVersion && startParams == other.startParams;
}

} // namespace service
