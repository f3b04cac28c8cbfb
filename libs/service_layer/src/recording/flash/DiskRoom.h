#pragma once
// The length a file may still reach on its disk: its length and the room the disk still gives
// a process without privileges. The disk is asked every time, as others writing to the same
// disk (the log, a download) take from that room between two asks; asking costs a few
// microseconds on a local disk (on a network share it is a round trip, as each write is). A
// disk that cannot tell (one reporting no blocks at all, as some FUSE mounts do) sets no limit.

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
    bool allows(uint64_t length) const;

private:
    uint64_t lengthTheDiskAllows() const;

    std::string mPath;
};

} // namespace service
