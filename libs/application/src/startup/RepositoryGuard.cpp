#include "startup/RepositoryGuard.h"

#include "io/unix/RegularFile.h"
#include "log/FullLog.h"

#include <sys/stat.h>

#include <deque>

namespace melko {

namespace {

std::deque<std::string> steps(const std::string& path)
{
    std::deque<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        if (to > from)
            parts.push_back(path.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

std::string withTrailingSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace

bool RepositoryGuard::isPlainName(const std::string& name)
{
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool RepositoryGuard::liesBelow(const std::string& base, const std::string& path)
{
    return walkBelow(base, path, false);
}

bool RepositoryGuard::liesBelowOwnedFolders(const std::string& base, const std::string& path)
{
    return walkBelow(base, path, true);
}

bool RepositoryGuard::walkBelow(const std::string& base, const std::string& path, bool ownerWritableOnly)
{
    const std::string root = withTrailingSlash(base);
    if (base.empty() || path.compare(0, root.size(), root) != 0) {
        hx::FullLog(hx::LogError) << "the folder '" << path << "' lies outside of '" << root << "'" << std::endl;
        return false;
    }
    std::string walked = root;
    const std::deque<std::string> below = steps(path.substr(root.size()));
    if (below.empty())
        return false;
    for (const std::string& step : below) {
        if (step == "." || step == "..")
            return false;
        walked += step;
        struct stat st {};
        if (lstat(walked.c_str(), &st) != 0)
            return true; // the rest does not exist yet: it will be made as real folders
        if (S_ISLNK(st.st_mode)) {
            hx::FullLog(hx::LogError) << "the repository path '" << walked << "' is a symbolic link" << std::endl;
            return false;
        }
        // Another user may swap what lies in a folder he owns or may write to, after this look.
        if (S_ISDIR(st.st_mode) && !hx::io::isOwnFolder(st)) {
            hx::FullLog(hx::LogError) << "the repository folder '" << walked
                                      << "' is another user's, or others may write to it" << std::endl;
            return false;
        }
        if (ownerWritableOnly && S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH))) {
            hx::FullLog(hx::LogError) << "others may write to the repository folder '" << walked << "'" << std::endl;
            return false;
        }
        walked += "/";
    }
    return true;
}

bool RepositoryGuard::isWritableOnlyByOwner(const std::string& folder)
{
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace melko
