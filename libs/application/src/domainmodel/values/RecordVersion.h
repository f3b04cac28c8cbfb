#pragma once
// Whether a serialized record of some version carries a member introduced in another: the
// record's version is not less than the member's, or either is the any-version "*". Used by
// the readers of versioned records on any thread.

#include "startup/VersionInfo.h"

namespace application::dm {

bool versionReaches(const melko::VersionInfo& record, const char* since);

} // namespace application::dm
