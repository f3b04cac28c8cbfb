#pragma once
// A file written again and again by its name (the session log, after every batch), held open
// between the writes: opening it anew walks and checks every folder on its way each time, which
// cost a batch of one line more than its writing.

#include "io/unix/FileRoom.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace hx::io {

class HeldOpenFile {
public:
    // Opened as openReopenableFile opens the name with these flags and mode.
    HeldOpenFile(std::string name, int flags, mode_t mode);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile&) = delete;
    HeldOpenFile& operator=(const HeldOpenFile&) = delete;

    // The descriptor of the regular file at the name, info filled with what it holds now: the
    // one held while the name still leads to that very file, else the name opened anew, which
    // openedAnew tells (what such a file holds is not known, whatever its length); -1 with
    // errno as openReopenableFile sets it. Whatever the name leads through meanwhile, what is
    // written only ever reaches a file that was opened through checked folders.
    int descriptor(struct stat& info, bool& openedAnew);
    // Room for the held file to grow to size bytes, as RoomAhead::reserve gives it, info being
    // what descriptor told.
    bool reserveRoom(const struct stat& info, std::size_t size) { return mRoom.reserve(mFd, info, size); }
    // The next descriptor opens the name anew. The room reserved ahead that the file did not
    // take goes back to the disk.
    void release();

private:
    bool nameLeadsToHeld(struct stat& info) const;
    int reopen(struct stat& info);

    std::string mName;
    int mFlags;
    mode_t mMode;
    int mFd = -1;
    dev_t mDevice = 0;
    ino_t mInode = 0;
    RoomAhead mRoom;
};

} // namespace hx::io
