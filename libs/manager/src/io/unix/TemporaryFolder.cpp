/*
 * Accepts TMPDIR only when it is an absolute path, an existing folder and passes
 * resolveThroughOwnFolders, tested in that order; otherwise /tmp is used.
 */
#include "io/unix/TemporaryFolder.h"

#include "io/unix/RegularFile.h"
#include "log/PrintableText.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace hx::io {

bool isTemporaryFolderKeptFromOthers(const std::string& folder, std::string& why)
{
    struct stat facts {};
    if (folder.empty() || folder[0] != '/') {
        why = "\"" + printableText(folder) + "\" is no whole path";
        return false;
    }
    // stat follows links, so a link to a folder passes here and is left to
    // resolveThroughOwnFolders.
    if (::stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        why = printableText(folder) + " is no folder";
        return false;
    }
    if (resolveThroughOwnFolders(folder))
        return true;
    // Read before the name is escaped, which may allocate.
    const bool throughLink = errno == ELOOP;
    why = printableText(folder) + (throughLink ? " is reached through another user's link"
                                               : " is, or is reached through, a folder another user may change");
    return false;
}

std::string temporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    std::string why;
    // The null test comes first, since a std::string cannot be made from null; an empty value is
    // refused as no whole path.
    return named && isTemporaryFolderKeptFromOthers(named, why) ? named : "/tmp";
}

} // namespace hx::io
