#pragma once
// The checks that keep the product repository inside its roots: names from update
// descriptions and configurations become folder names only when they are plain names, and a
// folder is created in or removed from only when it lies below its base folder without a
// symbolic link on the way, nor a folder of another user's or one others may write to (but for
// a sticky one, see hx::io::isOwnFolder). Stateless; any thread.

#include <string>

namespace melko {

class RepositoryGuard {
public:
    // Not empty, and no "/", "\", ".." or NUL in it.
    static bool isPlainName(const std::string& name);
    // path lies below base (both folders ending with "/" or not): no ".." step, and every
    // existing step below base is a real folder, not a symbolic link, of this user's or root's
    // that others may not write to unless it is sticky.
    static bool liesBelow(const std::string& base, const std::string& path);
    // liesBelow, and no existing folder below base lets others than its owner write, sticky or not.
    static bool liesBelowOwnedFolders(const std::string& base, const std::string& path);
    // A folder whose mode lets others than its owner write is refused.
    static bool isWritableOnlyByOwner(const std::string& folder);

private:
    static bool walkBelow(const std::string& base, const std::string& path, bool ownerWritableOnly);
};

} // namespace melko
