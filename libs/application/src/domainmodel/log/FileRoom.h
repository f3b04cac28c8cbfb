#pragma once
// Room on the disk for a file that is rewritten in place.

#include <cstddef>

namespace application::dm {

// Gets the room for the open file to hold size bytes from its start when it is shorter; false
// when the disk has none. A rewrite that changes the file first near its old end (where it
// closes its root) and ran out of room past that end would leave the file cut there.
bool reserveRoom(int fd, std::size_t size);

} // namespace application::dm
