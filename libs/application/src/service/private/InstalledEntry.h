#pragma once
// Whether an installed entry holds what the archive it was installed from holds for it. A power
// loss soon after an install by a version that did not sync its files leaves them at their
// names but empty, cut or filled with zeros; such an entry would be started, and fail, on every
// attempt, as one that stands there counts as installed.

#include <string>

namespace service {

// False when the ZIP archive names an entry of that name with another size or checksum than
// the installed file has (or the file cannot be read); true when they match, and when the
// archive cannot tell (it cannot be read, or holds no entry of that name).
bool holdsWhatTheArchiveHolds(const std::string& installed, const std::string& archive, const std::string& name);

} // namespace service
