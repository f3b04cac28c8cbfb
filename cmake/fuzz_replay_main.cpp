// Replays a fuzz target's corpus as a plain test: every file below the folders given on
// the command line is fed to LLVMFuzzerTestOneInput once. A crash or sanitizer report
// fails the test; an empty or missing corpus folder is an error, so a lost corpus shows.
// The test names a temporary folder of the replay's own (MELKO_FUZZ_REPLAY_TMPDIR), which
// becomes its TMPDIR: whatever a target leaves in it once the process has ended its own
// objects would pile up in /tmp with every test run, and fails the test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Only a folder named for the check is emptied: a TMPDIR of the user's is shared.
fs::path temporaryFolder()
{
    const char* folder = std::getenv("MELKO_FUZZ_REPLAY_TMPDIR");
    return folder && *folder ? fs::path(folder) : fs::path();
}

// Without XDG_RUNTIME_DIR, Qt makes its runtime folder "runtime-<user>" in the temporary
// folder: every Qt program of the user shares and keeps that one, so it does not pile up.
bool isQtRuntimeFolder(const fs::path& entry)
{
    const passwd* user = ::getpwuid(::geteuid());
    return user && entry.filename() == std::string("runtime-") + user->pw_name;
}

// Registered before any target's static objects are made, so it runs after they are gone.
// Leftovers are reported and removed, so that the next run starts from an empty folder.
void checkTemporaryFolderEmpty()
{
    std::error_code ec;
    bool left = false;
    for (const auto& entry : fs::directory_iterator(temporaryFolder(), ec)) {
        if (isQtRuntimeFolder(entry.path()))
            continue;
        std::fprintf(stderr, "left in the temporary folder: %s\n", entry.path().c_str());
        fs::remove_all(entry.path(), ec);
        left = true;
    }
    if (left)
        std::_Exit(1);
}

// An earlier run that crashed may have left its files: they are not this run's.
bool prepareTemporaryFolder()
{
    if (temporaryFolder().empty())
        return true;
    std::error_code ec;
    fs::remove_all(temporaryFolder(), ec);
    if (!fs::create_directories(temporaryFolder(), ec) || ::setenv("TMPDIR", temporaryFolder().c_str(), 1) != 0) {
        std::fprintf(stderr, "temporary folder not made: %s\n", temporaryFolder().c_str());
        return false;
    }
    std::atexit(checkTemporaryFolderEmpty);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!prepareTemporaryFolder())
        return 1;
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) {
            std::fprintf(stderr, "corpus folder missing: %s\n", argv[i]);
            return 1;
        }
        for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no corpus inputs replayed\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
