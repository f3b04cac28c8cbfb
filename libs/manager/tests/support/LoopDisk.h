#pragma once
// A small ext4 disk of its own, for writers that must cope with a disk that runs out part-way:
// unlike the memory file system of SmallDisk, ext4 keeps the blocks an fallocate got before the
// room ran out and grows the file over them. An image file beside the folder, formatted and
// mounted through a loop device while the object lives. Only a process that may mount gets one
// (the tests run as root); where mounting is refused or no mkfs.ext4 is there the case is meant
// to skip. The mount is taken off its folder at once and reached through a descriptor of this
// process alone, so that the disk and its loop device go with the object or with the process,
// also when the process is killed.

#include <string>

namespace test_support {

class LoopDisk {
public:
    // Files kept in extents, as ext4 makes them, or in the block maps of its forerunners, for
    // which ext4 has no fallocate (EOPNOTSUPP): a file system that cannot reserve room.
    enum class Layout { Extents, BlockMaps };

    // The image at imagePath, megabytes long, mounted for a moment on the new folder `folder`.
    LoopDisk(const std::string& folder, const std::string& imagePath, int megabytes, Layout layout = Layout::Extents);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool mounted() const { return mRoot >= 0; }
    // The disk's top folder, "/proc/self/fd/N": a path of this process's own, not of a child's.
    std::string root() const;

private:
    int mRoot;
};

// Fills the disk the folder lies on with a file of that name until nothing more fits, then
// gives back `left` bytes of it. False when the disk did not fill.
bool fillDiskLeaving(const std::string& filler, long left);

} // namespace test_support
