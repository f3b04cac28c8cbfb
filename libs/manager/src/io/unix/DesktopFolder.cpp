#include "io/unix/DesktopFolder.h"

#include "io/unix/ReadAll.h"
#include "io/unix/RegularFile.h"

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace hx::io {

namespace {

const std::string cKey = "XDG_DESKTOP_DIR=";
const std::string cHomePrefix = "$HOME";

// The text between the double quotes with its backslash escapes read; empty when unquoted.
std::string unquoted(const std::string& value)
{
    if (value.size() < 2 || value.front() != '"')
        return std::string();
    std::string text;
    for (size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"')
            return text;
        if (c == '\\' && i + 1 < value.size())
            c = value[++i];
        text += c;
    }
    return std::string(); // no closing quote
}

std::string withSeparator(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

std::string desktopFolderIn(const std::string& userDirsText, const std::string& homeDirectory)
{
    std::istringstream lines(userDirsText);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, cKey.size(), cKey) == 0)
            found = line.substr(start + cKey.size()); // the last setting counts
    }
    const std::string path = unquoted(found.substr(0, found.find_last_not_of(" \t\r") + 1));
    if (path.compare(0, cHomePrefix.size(), cHomePrefix) == 0) {
        const std::string rest = path.substr(cHomePrefix.size());
        if (!rest.empty() && rest.front() != '/')
            return std::string(); // "$HOMEX" names another variable
        return withSeparator(homeDirectory + (rest.empty() ? rest : rest.substr(1)));
    }
    return path.empty() || path.front() != '/' ? std::string() : withSeparator(path);
}

// Only a regular file is read: the open of a pipe at the name would wait for a writer for good.
std::string desktopFolderOf(const std::string& homeDirectory)
{
    const int fd = openRegularFollowingLinks(homeDirectory + ".config/user-dirs.dirs", O_RDONLY);
    std::string text;
    const bool read = fd >= 0 && readAll(fd, text);
    if (fd >= 0)
        ::close(fd);
    const std::string named = read ? desktopFolderIn(text, homeDirectory) : std::string();
    return named.empty() ? homeDirectory + "Desktop/" : named;
}

} // namespace hx::io
