#pragma once
// Room on the disk for a file that is rewritten in place.

#include <cstddef>
#include <sys/stat.h>

namespace hx::io {

// Gets the room for the open file to hold size bytes from its start when it is shorter; false
// when the disk has none, the file then as long as it was. A rewrite in place that ran out of
// room past the old end (where a document closes its root) would leave the file cut there.
bool reserveRoom(int fd, std::size_t size);
// The same, info being what fstat told of the file just before.
bool reserveRoom(int fd, const struct stat& info, std::size_t size);

} // namespace hx::io
