#include "service/private/InstalledEntry.h"

#include "deflate/Zip.h"
#include "io/unix/RegularFile.h"

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

namespace service {

namespace {

struct Content {
    uint64_t size = 0;
    uLong crc = 0;
};

// Only a regular file holds content: what else lies at the name (a pipe) is opened without
// waiting for its other end and is taken for no entry.
std::optional<Content> contentOfFile(const std::string& path)
{
    const int fd = hx::io::openRegularFollowingLinks(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    Content content;
    content.crc = crc32(0, nullptr, 0);
    char buffer[64 * 1024];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        content.crc = crc32(content.crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
        content.size += static_cast<uint64_t>(got);
    }
    ::close(fd);
    return got == 0 ? std::optional<Content>(content) : std::nullopt;
}

std::optional<Content> contentOfEntry(const std::string& archivePath, const std::string& name)
{
    void* archive = unzOpen(archivePath.c_str());
    if (archive == nullptr)
        return std::nullopt;
    std::optional<Content> content;
    unz_file_info info{};
    if (hx::deflate::contains(archive, name) &&
        unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
        content = Content{info.uncompressed_size, info.crc};
    unzClose(archive);
    return content;
}

} // namespace

bool holdsWhatTheArchiveHolds(const std::string& installed, const std::string& archive, const std::string& name)
{
    const std::optional<Content> expected = contentOfEntry(archive, name);
    if (!expected)
        return true;
    const std::optional<Content> found = contentOfFile(installed);
    return found && found->size == expected->size && found->crc == expected->crc;
}

} // namespace service
