#pragma once
// The length a file may still reach on its disk: its length and the room the disk still gives
// a process without privileges. The disk is asked once the length comes near what it allowed
// when last asked, and after every MiB of growth besides, as others writing to the same disk
// take from that room too; a disk that cannot tell (one reporting no blocks at all, as some
// FUSE mounts do) sets no limit.
//
// One caller at a time.

#include <cstdint>
#include <string>
#include <utility>

namespace service {

class DiskRoom {
public:
    // path: the file as it was created.
    explicit DiskRoom(std::string path) : mPath(std::move(path)) {}

    // Whether the file may grow to `length` bytes. Bytes handed to a writer and not yet
    // written count in neither the file's length nor the disk's use, so this holds whenever
    // it is asked.
    bool allows(uint64_t length);

private:
    uint64_t lengthTheDiskAllows() const;

    std::string mPath;
    uint64_t mAllowance = 0;
    uint64_t mAskedAt = 0;
};

} // namespace service
