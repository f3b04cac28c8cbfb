#pragma once
// The index file of all session logs below one base folder, opened for one read-append-rewrite.
// Several processes may write session logs below the same base folder, so the index is held
// under an exclusive lock from taking it until this object ends. The lock lies on a companion
// file beside the index, as the rewrite puts a new file at the index's name and a lock on the
// old one would no longer keep anyone out.

#include "ErrorID.h"

#include <memory>
#include <string>

namespace hx::io {
class LockCompanion;
}

namespace application::dm {

class SessionLogIndexFile {
public:
    explicit SessionLogIndexFile(std::string path);
    ~SessionLogIndexFile();
    SessionLogIndexFile(const SessionLogIndexFile&) = delete;
    SessionLogIndexFile& operator=(const SessionLogIndexFile&) = delete;

    enum class Lock { Taken, HeldElsewhere, Failed };

    // Creates the file when it is missing (hx_CouldNotCreateFile when that fails), and sees
    // that it opens for reading and writing (hx_CouldNotReadFile), never through a link and only
    // when it is a regular file; takes no lock.
    hx::ErrorID open();
    // Takes the lock when no other holds it, never waiting, and then opens the index that lies
    // at the name (Failed when that fails).
    Lock tryLock();
    // The whole content of the index opened under the lock; false when it cannot be read.
    bool read(std::string& text) const;
    // Puts the new content at the index's name in one step, with the index's mode and owner, so
    // that a crash or a power loss at any moment leaves either the old or the whole new text;
    // false, and the index as it was, when the new text cannot be written whole.
    bool replace(const std::string& text) const;

private:
    std::string mPath;
    std::unique_ptr<hx::io::LockCompanion> mLock;
    int mFd = -1;
};

} // namespace application::dm
