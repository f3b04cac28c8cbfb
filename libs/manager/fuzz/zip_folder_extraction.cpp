// Archives from downloads extracted into a folder, as an update unpacks its tree: any bytes
// opened as an archive are extracted with folders made and targets overwritten. Whatever the
// archive holds, the extraction answers a result code, never crashes, writes nothing beside
// the folder or the folders above it, and leaves below it only folders and regular files,
// none bigger than the entry cap and none with a set-user-id, set-group-id or sticky bit.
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

// Every folder from the scratch folder down to the extraction's folder holds the next one
// alone: a name that escapes by any of these levels lands in one of them.
bool holdsOnlyTheChain(const fs::path& scratch, const fs::path& tree)
{
    for (fs::path folder = tree; folder != scratch; folder = folder.parent_path()) {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path(), ec))
            if (entry.path() != folder)
                return false;
        if (ec)
            return false;
    }
    return true;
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
    // A few levels deep, so that an escape of more than one level is seen too.
    const fs::path top = fs::path(scratch.path()) / "1";
    const fs::path tree = top / "2" / "3" / "tree";
    std::error_code ec;
    fs::create_directories(tree, ec);
    hx::deflate::unzip(tree.string() + "/", archive, true, true);
    unzClose(archive);
    if (!holdsOnlyTheChain(scratch.path(), tree) || !holdsOnlyKeptEntries(tree))
        std::abort();
    fs::remove_all(top, ec);
    return 0;
}
