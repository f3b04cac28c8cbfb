#include "domainmodel/values/RecordVersion.h"

namespace application::dm {

bool versionReaches(const melko::VersionInfo& record, const char* since)
{
    const melko::VersionInfo minimum = melko::VersionInfo::createMinVersion(since);
    return record.isAny() || minimum.isAny() || !record.less(minimum);
}

} // namespace application::dm
