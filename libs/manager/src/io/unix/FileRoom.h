#pragma once
// Room on the disk for a file that is rewritten in place.

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace hx::io {

// Gets the room for the open file to hold size bytes from its start when it is shorter; false
// when the disk has none, the file then as long as it was. A rewrite in place that ran out of
// room past the old end (where a document closes its root) would leave the file cut there.
bool reserveRoom(int fd, std::size_t size);
// The same, info being what fstat told of the file just before.
bool reserveRoom(int fd, const struct stat& info, std::size_t size);

// The room of one open file that grows by a little at a time (a log, a line per write): asking
// the file system for it on every write cost about as much as the write. The room is reserved
// ahead in larger steps, beyond the file's end so that its length stays what was written, and
// the file system is asked again only once a write would reach past what this very descriptor
// got.
class RoomAhead {
public:
    // As reserveRoom, but the file keeps its length: a write then makes it size bytes long.
    // A write that would take the file past the file-size limit fails here, whole, instead of
    // half way in the write.
    bool reserve(int fd, const struct stat& info, std::size_t size);
    // Before the descriptor is closed: the room beyond the end that the file did not take is
    // given back, as the file system would otherwise keep it with the file.
    void giveBack(int fd);

private:
    bool reservedHolds(const struct stat& info, off_t size) const;
    bool reserveAhead(int fd, const struct stat& info, off_t size);

    // Reserved up to here on this descriptor, 0 for nothing.
    off_t mEnd = 0;
    // What the file was to be after the last reservation: a file of another length or with
    // fewer blocks (cut, holes punched in it) no longer has that room.
    off_t mLength = 0;
    blkcnt_t mBlocks = 0;
    bool mAheadRefused = false;
};

} // namespace hx::io
