#pragma once
// The index file of all session logs below one base folder, opened for one read-append-rewrite.
// Several processes may write session logs below the same base folder, so the file is held
// under an exclusive advisory lock from taking it until this object ends; a rewrite that is
// shorter than the old content cuts the file where the new text ends.

#include "ErrorID.h"

#include <string>

namespace application::dm {

class SessionLogIndexFile {
public:
    explicit SessionLogIndexFile(std::string path);
    ~SessionLogIndexFile();
    SessionLogIndexFile(const SessionLogIndexFile&) = delete;
    SessionLogIndexFile& operator=(const SessionLogIndexFile&) = delete;

    enum class Lock { Taken, HeldElsewhere, Failed };

    // Creates the file when it is missing (hx_CouldNotCreateFile when that fails), then opens
    // it for reading and writing (hx_CouldNotReadFile), never through a link and only when it
    // is a regular file; takes no lock.
    hx::ErrorID open();
    // Takes the lock of the opened file when no other open file holds it; never waits.
    Lock tryLock();
    // The whole content; false when it cannot be read.
    bool read(std::string& text) const;
    // The new content from the first byte, the file ending where it ends; false, and the file
    // as it was, when a longer content finds no room.
    bool replace(const std::string& text) const;

private:
    std::string mPath;
    int mFd = -1;
};

} // namespace application::dm
