#pragma once
// The ".lock" companion that gives one File exclusive use of a file name. The companion is
// created without O_EXCL and never followed through a link; an open-file-description write
// lock decides who holds it, so a companion left behind by an ended process blocks nobody, and
// a second File of the same process is refused like another process. A killed process leaves
// its companion behind, though: removeAbandoned clears a folder of such leftovers.

#include <memory>
#include <string>

namespace hx::io {

class LockCompanion {
public:
    // Locks fileName + ".lock"; null with errno set when that fails (EBUSY: held elsewhere).
    static std::unique_ptr<LockCompanion> acquire(const std::string& fileName);
    // Deletes the companion (when it is still ours) and releases the lock.
    ~LockCompanion();
    // Deletes the companions in the folder of files whose names end in fileSuffix that no one
    // holds, each under its lock as a releasing holder does. Held ones, and any that is no
    // regular file of this user, are left alone.
    static void removeAbandoned(const std::string& folder, const std::string& fileSuffix);

    LockCompanion(const LockCompanion&) = delete;
    LockCompanion& operator=(const LockCompanion&) = delete;

    const std::string& name() const { return mName; }

private:
    LockCompanion(int fd, std::string name) : mFd(fd), mName(std::move(name)) {}

    int mFd;
    std::string mName;
};

} // namespace hx::io
