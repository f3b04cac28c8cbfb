#include "ftp/FtpPathConversion.h"

#include "tools/AsciiCase.h"

#include <algorithm>

namespace service::ftp {
namespace {

using PathMap = std::map<std::string, std::string>;

PathMap::const_iterator entryWithLocalPath(const PathMap& ftpToLocal, const std::string& localPath)
{
    return std::find_if(ftpToLocal.begin(), ftpToLocal.end(),
                        [&](const auto& entry) { return entry.second == localPath; });
}

bool hasParentPart(const std::string& path)
{
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string ftpPathOf(const std::string& localPath, const PathMap& ftpToLocal)
{
    if (localPath.empty() || localPath.find('\0') != std::string::npos)
        return {};
    std::size_t separator = localPath.find('\\');
    if (separator == std::string::npos)
        separator = localPath.find('/');
    std::string prefix = hx::tools::asciiUpper(separator == std::string::npos ? localPath : localPath.substr(0, separator + 1));
    auto entry = entryWithLocalPath(ftpToLocal, prefix);
    if (entry == ftpToLocal.end()) {
        std::replace(prefix.begin(), prefix.end(), '/', '\\');
        entry = entryWithLocalPath(ftpToLocal, prefix);
    }
    if (entry == ftpToLocal.end())
        return {};
    std::string result = "/" + entry->first + (separator == std::string::npos ? "" : localPath.substr(separator));
    std::replace(result.begin(), result.end(), '\\', '/');
    return hasParentPart(result) ? std::string() : result;
}

} // namespace service::ftp
