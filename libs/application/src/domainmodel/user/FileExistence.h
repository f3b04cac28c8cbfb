#pragma once
// Whether one file a supporter wants to send already exists on this computer: the path as
// requested, the local destination tested, and the answers. Its record "FileExistence" lists
// the local path before the requested one. A counted value, used on one thread at a time.

#include "smart_ptr/SmartPtr.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class FileExistence : public hx::smart_ptr::Obj {
public:
    static SmartPtr<FileExistence> create(const std::string& requestedPath, const std::string& localPath);

    // The entry exists, or, failing that, the path without its wildcard tail.
    static bool exisits(const std::string& path);
    // The entry is a file, or, failing that, the path without its wildcard tail is a folder
    // (a wildcard pattern whose folder exists counts as a file).
    static bool isFile(const std::string& path);
    // True when the path, with its symbolic links and ".." resolved, is the folder or lies in it.
    static bool staysInside(const std::string& path, const std::string& folder);
    // The path with the symbolic links of its existing part and every "." and ".." resolved,
    // without a trailing separator; empty when it cannot be resolved.
    static std::string resolved(const std::string& path);

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);

    std::string requestedPath;
    std::string localPath;
    bool file = false;
    bool exists = false;
};

} // namespace application::dm
