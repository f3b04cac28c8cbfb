#include "depreciated/messaging/SharedPropertyStore.h"

#include "command_line/CommandLine.h"
#include "deflate/ZipEntryNames.h"
#include "io/Path.h"
#include "io/unix/InheritedFolders.h"
#include "tools/Wildcard.h"

#include <sys/stat.h>

#include <cstdlib>
#include <deque>

namespace service::messaging {

namespace {

std::string sharedFolder()
{
    const std::string folder = hx::getFirstOptionString("sharedPropertyDir", hx::io::Path::mApplicationStorageDirectory);
    return hx::io::Path::StripFinalSeparator(folder) + "/";
}

std::string storeFolder(PersistenceOptions options)
{
    if (options == USER) {
        // An empty or relative HOME, or another user's, stands for none.
        const char* home = std::getenv("HOME");
        std::string why;
        if (home && hx::io::isUsersOwnBaseFolder(home, why))
            return hx::io::Path::StripFinalSeparator(home) + "/.melko/";
        return sharedFolder();
    }
    if (options == GLOBAL)
        return "/etc/melko/";
    return sharedFolder();
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name.find('/') == std::string::npos
           && name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// A link, even one to nowhere yet, could take a write elsewhere.
bool isLink(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

std::string getSharedPropertyMapFilename(const std::string& name, PersistenceOptions options)
{
    return storeFolder(options) + name;
}

hx::ErrorID sharedPropertyMapPath(const std::string& name, PersistenceOptions options, std::string& path)
{
    path.clear();
    if (!isPlainFileName(name))
        return hx::hx_WrongParameter;
    const std::string folder = storeFolder(options);
    const std::string file = folder + name;
    if (isLink(file) || !hx::deflate::staysInsideFolder(folder, file) || hx::deflate::staysInsideFolder(file, folder))
        return hx::hx_WrongParameter;
    path = file;
    return hx::NoError;
}

hx::ErrorID appendSharedPropertyMapListing(std::list<std::string>& names, const std::string& pattern,
                                           PersistenceOptions options)
{
    std::deque<std::string> entries;
    hx::io::Path folder(getSharedPropertyMapFilename("", options));
    if (const hx::ErrorID error = folder.ListDirectory(entries))
        return error;
    for (const std::string& entry : entries)
        if (hx::basic_service::EqualsWildcard(entry, pattern))
            names.push_back(entry);
    return hx::NoError;
}

} // namespace service::messaging
