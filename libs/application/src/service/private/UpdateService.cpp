#include "service/private/UpdateService.h"

namespace service {

bool IUpdateComponent::EntryPoint::operator==(const EntryPoint& other) const
{
    const bool sameVersion = version.isAny() || other.version.isAny()
        || (!version.less(other.version) && !other.version.less(version));
    return entry == other.entry && sameVersion && startParams == other.startParams;
}

UpdateService::VersionRange UpdateService::generationRange(int32_t generation)
{
    melko::VersionInfo upper, lower;
    for (unsigned index = 0; index < 4; ++index) {
        upper.set(index, index == 0 ? static_cast<unsigned>(generation) : index == 1 ? 10000u : 0u);
        lower.set(index, index == 0 ? static_cast<unsigned>(generation) : 0u);
    }
    return {upper, lower};
}

} // namespace service
