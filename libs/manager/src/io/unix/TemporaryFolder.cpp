#include "io/unix/TemporaryFolder.h"

#include "io/unix/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace hx::io {

bool isTemporaryFolderKeptFromOthers(const std::string& folder, std::string& why)
{
    struct stat facts {};
    if (folder.empty() || folder[0] != '/')
        why = "\"" + folder + "\" is no whole path";
    else if (::stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        why = folder + " is no folder";
    else if (!resolveThroughOwnFolders(folder))
        why = folder + (errno == ELOOP ? " is reached through another user's link"
                                       : " is, or is reached through, a folder another user may change");
    else
        return true;
    return false;
}

std::string temporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    std::string why;
    return named && isTemporaryFolderKeptFromOthers(named, why) ? named : "/tmp";
}

} // namespace hx::io
