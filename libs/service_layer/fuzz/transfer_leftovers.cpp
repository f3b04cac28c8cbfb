// The tidy of what cut transfers left in a folder, on a folder of entries the input names: up to
// eight, each a kind byte (a file, an hour-old file, a folder or a link), a form byte (a name of
// its own, or the aside or partial hidden name of a target), six letters and the name or target
// after a length byte. Whatever the folder holds, the tidy changes no entry of another name nor
// a partial file written to within the hour, and the content of an aside is still at its hidden
// name or at its target's afterwards, unless a regular file held the whole target name, which is
// the received file that replaced it, or another aside of that name took it.
#include "FuzzBytes.h"
#include "FuzzFolder.h"
#include "ftp/TransferFileNames.h"
#include "ftp/TransferLeftovers.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Absent, File, Folder, Link };

// An entry as the folder holds it: its kind, a file's content or a link's target, and whether
// a file was written to in the last half hour (well within the hour a live transfer is given).
struct Entry {
    Kind kind = Kind::Absent;
    std::string content;
    bool fresh = false;
    bool operator==(const Entry& other) const { return kind == other.kind && content == other.content; }
};

Entry entryAt(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    if (S_ISDIR(info.st_mode))
        return {Kind::Folder, {}};
    if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        return {Kind::Link, std::string(target, length > 0 ? std::size_t(length) : 0)};
    }
    std::ifstream in(path, std::ios::binary);
    return {Kind::File, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            info.st_mtime > ::time(nullptr) - 30 * 60};
}

std::map<std::string, Entry> entriesOf(const std::string& folder)
{
    std::map<std::string, Entry> entries;
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries[name] = entryAt(folder + "/" + name);
    }
    if (listing)
        ::closedir(listing);
    return entries;
}

std::string randomLetters(fuzz_support::FuzzBytes& input)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string chosen;
    for (int letter = 0; letter < 6; ++letter)
        chosen += letters[input.byte() % (sizeof letters - 1)];
    return chosen;
}

// The entry's name in the folder: its own, or the hidden name of the target it names.
std::string nameOf(uint8_t form, const std::string& letters, const std::string& named)
{
    if (form % 3 == 0)
        return named;
    std::string hidden = (form % 3 == 1 ? &service::ftp::asidePathOf : &service::ftp::partialPathOf)("/f/" + named);
    hidden.replace(hidden.size() - letters.size(), letters.size(), letters);
    return hidden.substr(3);
}

bool isEntryName(const std::string& name)
{
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

void make(const std::string& path, uint8_t kind, const std::string& folder)
{
    if (kind % 4 == 2) {
        ::mkdir(path.c_str(), 0700);
    } else if (kind % 4 == 3) {
        ::symlink((folder + "/elsewhere").c_str(), path.c_str());
    } else {
        std::ofstream(path, std::ios::binary) << "content of " << path;
        if (kind % 4 == 1) {
            const timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW);
        }
    }
}

// The asides of each whole target name: of two cut transfers of one file, the one put back
// first is a received file for the other.
std::map<std::string, int> asidesOfTargets(const std::map<std::string, Entry>& entries)
{
    std::map<std::string, int> asides;
    for (const auto& [name, entry] : entries) {
        const service::ftp::TransferFileName found = service::ftp::transferFileNameOf(name);
        if (found.kind == service::ftp::TransferFileName::Aside && !found.cut && entry.kind == Kind::File)
            ++asides[found.target];
    }
    return asides;
}

void check(const std::map<std::string, Entry>& before, const std::map<std::string, Entry>& after)
{
    const std::map<std::string, int> asides = asidesOfTargets(before);
    for (const auto& [name, entry] : before) {
        const service::ftp::TransferFileName found = service::ftp::transferFileNameOf(name);
        const auto now = after.find(name);
        const Entry left = now == after.end() ? Entry() : now->second;
        if (found.kind == service::ftp::TransferFileName::Other || entry.kind != Kind::File) {
            if (!(left == entry))
                std::abort();
            continue;
        }
        if (found.kind == service::ftp::TransferFileName::Partial && entry.fresh && !(left == entry))
            std::abort();
        if (found.kind != service::ftp::TransferFileName::Aside || left == entry)
            continue;
        const auto atTarget = before.find(found.target);
        const bool replaced = !found.cut && ((atTarget != before.end() && atTarget->second.kind == Kind::File) ||
                                             asides.at(found.target) > 1);
        const auto back = after.find(found.target);
        if (!replaced && (back == after.end() || !(back->second == entry)))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzFolder scratch("melko-fuzz-leftovers");
    if (scratch.path().empty())
        std::abort();
    const std::string folder = scratch.path() + "/desktop";
    std::filesystem::remove_all(folder);
    if (::mkdir(folder.c_str(), 0700) != 0)
        std::abort();

    fuzz_support::FuzzBytes input(data, size);
    for (int count = input.byte() % 9; count > 0 && !input.done(); --count) {
        const uint8_t kind = input.byte();
        const uint8_t form = input.byte();
        const std::string letters = randomLetters(input);
        const std::string name = nameOf(form, letters, input.text());
        if (isEntryName(name) && entryAt(folder + "/" + name).kind == Kind::Absent)
            make(folder + "/" + name, kind, folder);
    }
    const std::map<std::string, Entry> before = entriesOf(folder);
    service::ftp::tidyTransferLeftovers(folder);
    check(before, entriesOf(folder));
    return 0;
}
