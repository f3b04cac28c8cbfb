#pragma once
// Files that hold one user's settings: readable by that user alone (0600) and replaced whole,
// through a fresh neighbour renamed over the old file, so a reader never sees half a file and
// a link planted at the name is replaced rather than followed.

#include <string>

namespace service {

// The file holds exactly the text afterwards; false (the old file untouched) when it could
// not be written.
bool writeContentToFile(const std::string& path, const std::string& text);

} // namespace service
