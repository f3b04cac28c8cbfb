// Archives from downloads extracted into a folder, as an update unpacks its tree: any bytes
// opened as an archive are extracted with folders made and targets overwritten. Whatever the
// archive holds, the extraction answers a result code, never crashes, writes nothing beside
// the folder, and leaves below it only folders and regular files, none bigger than the entry
// cap and none with a set-user-id, set-group-id or sticky bit.
#include "FuzzFolder.h"
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "deflate/ZipEntryReader.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What the extraction may leave below its folder.
bool isKeptEntry(const fs::directory_entry& entry)
{
    std::error_code ec;
    const fs::file_status status = entry.symlink_status(ec);
    if (ec)
        return false;
    if (fs::is_directory(status))
        return true;
    if (!fs::is_regular_file(status) ||
        (status.permissions() & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit)) != fs::perms::none)
        return false;
    return entry.file_size(ec) <= hx::deflate::ZipEntryReader::kMaxEntrySize && !ec;
}

bool holdsOnlyKeptEntries(const fs::path& folder)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; it != end && !ec; it.increment(ec))
        if (!isKeptEntry(*it))
            return false;
    return !ec;
}

// The folder beside which nothing may appear holds the extraction's folder alone.
bool holdsOnly(const fs::path& base, const fs::path& only)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, ec))
        if (entry.path() != only)
            return false;
    return !ec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFolder scratch("zip_folder_extraction");
    // An archive in memory is never empty.
    if (size == 0 || scratch.path().empty())
        return 0;
    hx::deflate::MemUnZip memory(std::string(reinterpret_cast<const char*>(data), size));
    void* archive = unzOpen2("fromMemory", &memory);
    if (!archive)
        return 0;
    const fs::path base = fs::path(scratch.path()) / "base";
    const fs::path tree = base / "tree";
    std::error_code ec;
    fs::create_directories(tree, ec);
    hx::deflate::unzip(tree.string() + "/", archive, true, true);
    unzClose(archive);
    if (!holdsOnly(base, tree) || !holdsOnlyKeptEntries(tree))
        std::abort();
    fs::remove_all(base, ec);
    return 0;
}
