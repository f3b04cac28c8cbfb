#pragma once
// Where an archive entry may be written below a folder. Archives come from downloads, so an
// entry name decides nothing outside the folder it is extracted into: names that are
// absolute, carry a drive letter or a ".." segment (with either separator) are refused, and
// so is a target whose real location, through links of folders that already exist, lies
// outside the folder. Used by the extraction into a folder; no state.

#include <string>

namespace hx::deflate {

// Whether the name may be joined to a folder: not empty, without a zero byte, not starting
// with "/" or "\", without a drive letter and without a ".." segment.
bool isSafeEntryName(const std::string& name);

// Whether target lies inside folder once the parts of both that exist are resolved through
// links (the rest taken as written). Both are absolute texts.
bool staysInsideFolder(const std::string& folder, const std::string& target);

} // namespace hx::deflate
