#include "io/unix/InheritedFolders.h"

#include "io/unix/RegularFile.h"
#include "threading/Threads.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

// Before the client starts its log, whose records write nothing until then; as the home's line.
void logEarly(int line, const std::string& text)
{
    std::cout << __FILE__ << "(" << line << "): P-T: $" << std::hex << ::getpid() << "-$"
              << threading::GetCurrentThreadId() << std::dec << " : " << text << std::endl;
}

} // namespace

bool isUsersOwnBaseFolder(const std::string& folder, std::string& why)
{
    if (folder.empty()) {
        why = "it is empty";
        return false;
    }
    if (folder[0] != '/') {
        why = folder + " is relative";
        return false;
    }
    const std::optional<std::string> reached = resolveThroughOwnFolders(folder);
    if (!reached) {
        why = folder + (errno == ELOOP ? " is reached through another user's link"
                                       : " is, or is reached through, a folder another user may change");
        return false;
    }
    struct stat facts {};
    if (::lstat(reached->c_str(), &facts) != 0)
        return true; // made by this process, below folders no one else may change
    if (!S_ISDIR(facts.st_mode))
        why = folder + " is not a folder";
    else if (facts.st_uid != ::geteuid())
        why = folder + " belongs to another user";
    else
        return true;
    return false;
}

void dropForeignBaseFolders()
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        std::string why;
        if (!value || isUsersOwnBaseFolder(value, why))
            continue;
        if (!*value) { // an empty one stands for an unset one
            ::unsetenv(name);
            continue;
        }
        logEarly(__LINE__, std::string(name) + " is not used: " + why);
        ::unsetenv(name);
    }
}

} // namespace hx::io
