// Item locations, macro tables, archive versions and entry names from any bytes: the item's
// folders resolve within bounds, and the version folder an archive is filed in, the install
// folder and a safe entry unpacked below it are either refused or lie below the repository
// root, as an independent lexical reading of the path confirms.
#include "service/private/GenericUpdate.h"

#include "FuzzBytes.h"
#include "deflate/ZipEntryNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using service::GenericUpdate;

constexpr const char* kRoot = "/fuzz/repository";
constexpr int kMaxMacros = 8;

// Below the root by the standard library's reading of "." and "..".
void checkBelowRoot(const std::string& path)
{
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.rfind(std::string(kRoot) + "/", 0) != 0 || normal.find("/../") != std::string::npos)
        std::abort();
}

// The folder expanded as the installation does; refused, or below the root.
std::string checkedFolder(const std::string& folder, const GenericUpdate::Macros& macros)
{
    const std::string expanded = GenericUpdate::expandBelow(kRoot, folder, macros);
    if (!expanded.empty())
        checkBelowRoot(expanded);
    return expanded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::FuzzBytes input(data, size);
    const std::string local = input.text();
    const std::string remote = input.text();
    melko::Item::Macros macros;
    for (int count = input.byte() % kMaxMacros; count > 0; --count) {
        const std::string key = input.text();
        macros[key] = input.text();
    }
    const std::string lowest = input.text();
    const std::string highest = input.text();
    hx::ErrorID error = hx::NoError;
    const SmartPtr<melko::Item> item = melko::Item::create(&error, local, remote, lowest, highest, macros);
    GenericUpdate update(kRoot);
    const GenericUpdate::ItemPathsPtr paths = update.createItemPaths(*item);
    // What the archive's comment makes of "$(version)".
    melko::VersionInfo version;
    version.initMin(input.text());
    paths->macros[melko::Item::cVersionMacro] = version.asString();
    checkedFolder(paths->localFolder, paths->macros);
    const std::string installFolder = checkedFolder(paths->installFolder, paths->macros);
    const std::string entry = input.text();
    if (!installFolder.empty() && hx::deflate::isSafeEntryName(entry))
        checkBelowRoot(installFolder + entry);
    return 0;
}
