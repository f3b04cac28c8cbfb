#pragma once
// The range of accepted versions from two version texts, each read as a lower bound ("*" is
// any version, missing parts 0): the first is the highest accepted version, the second the
// lowest. Used by the installer and the readers of update descriptions.

#include "startup/VersionInfo.h"

#include <string>
#include <utility>

namespace melko {

template <class First, class Second>
std::pair<VersionInfo, VersionInfo> createVersionRange(const First& first, const Second& second)
{
    return {VersionInfo::createMinVersion(std::string(first)), VersionInfo::createMinVersion(std::string(second))};
}

} // namespace melko
