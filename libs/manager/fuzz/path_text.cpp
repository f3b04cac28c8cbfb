// Path texts arrive from peers (file transfer) and files: parsing any text is safe, the
// canonical form of an absolute path holds no "." or ".." component and is stable, and a
// relative path between two absolute paths leads from one to the other.
#include "io/Path.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool hasDotComponent(const std::string& canonical)
{
    for (const char* dot : {"/./", "/../"})
        if (canonical.find(dot) != std::string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    const std::string first = "/" + text.substr(0, split);
    const std::string second = split == std::string::npos ? std::string("/") : "/" + text.substr(split + 1);

    hx::io::Path folder(first, false);
    hx::io::Path file(second, true);
    std::string canonical = folder.GetCanonicalPath();
    if (hasDotComponent(canonical) || canonical.empty() || canonical.back() != '/')
        std::abort();
    if (hx::io::Path(canonical, false).GetCanonicalPath() != canonical)
        std::abort();

    std::string relative;
    if (folder.GetRelativePathTo(file, relative) != hx::NoError)
        std::abort();
    hx::io::Path joined(canonical + relative, true);
    if (joined.GetCanonicalPath() != file.GetCanonicalPath())
        std::abort();

    hx::io::unifyPath(text);
    hx::io::splitPath(text);
    file.GetFile_woEnding();
    file.GetEnding();
    folder.PopBack();
    return 0;
}
