/*
 * Decides in two stages whether an archive entry may be written: isSafeEntryName() judges the text
 * of the name alone, and staysInsideFolder() then compares the resolved paths on disk.
 */
#include "deflate/ZipEntryNames.h"

#include <cctype>
#include <filesystem>

namespace hx::deflate {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool hasParentSegment(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        // Whole segments are compared, so "a/../b" is caught while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    if (isSeparator(name.front()))
        return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return !hasParentSegment(name);
}

bool staysInsideFolder(const std::string& folder, const std::string& target)
{
    namespace fs = std::filesystem;
    // With an error code, a path that cannot be resolved becomes a refusal instead of an
    // exception.
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(folder), error);
    if (error)
        return false;
    const fs::path real = fs::weakly_canonical(fs::path(target), error);
    if (error)
        return false;
    // Compared by components, so that "/x/ab" does not count as lying inside "/x/a".
    auto inner = real.begin();
    for (const auto& part : root) {
        // A folder text ending in "/" yields an empty last component, which would match nothing in
        // the target.
        if (part.empty())
            continue;
        if (inner == real.end() || *inner != part)
            return false;
        ++inner;
    }
    // A target equal to the folder also counts as inside.
    return true;
}

} // namespace hx::deflate
