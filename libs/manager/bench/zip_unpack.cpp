// Unpacking a 100 MiB archive held in memory into a folder through the system's zip layer,
// beside Debian's `unzip` unpacking the same archive from a file in the same run. The archive
// holds 50 entries of 2 MiB, text-like and random by turns, deflated at zlib's default level.
// Counters: the layer's and unzip's MiB/s of unpacked data and their ratio (aim: at least 0.5).
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"

#include <benchmark/benchmark.h>
#include <minizip/zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 50;
constexpr size_t kEntrySize = 2 << 20;
constexpr double kMiB = 1024.0 * 1024.0;

std::string entryContent(int index)
{
    // Seeded with the index, so an entry has the same bytes in every run; even entries get words,
    // odd ones random bytes that hardly compress.
    std::mt19937 random(static_cast<uint32_t>(index));
    std::string content;
    content.reserve(kEntrySize);
    static const char* const words[] = {"update ", "package ", "version ", "2.1.0.0 ", "tool ", "folder\n"};
    while (content.size() < kEntrySize) {
        if (index % 2 == 0)
            content += words[random() % 6];
        else
            content += static_cast<char>(random());
    }
    // The last word may run past the end by up to 7 characters; the cut makes every entry exactly
    // 2 MiB, which the throughput figures count on.
    content.resize(kEntrySize);
    return content;
}

// The archive file, written once with minizip.
void writeArchive(const fs::path& file)
{
    zipFile archive = zipOpen(file.c_str(), APPEND_STATUS_CREATE);
    if (!archive)
        throw std::runtime_error("cannot create " + file.string());
    for (int index = 0; index < kEntries; ++index) {
        // The folder in the name makes both unpackers create a directory as well.
        const std::string name = "payload/part" + std::to_string(index) + ".bin";
        const std::string content = entryContent(index);
        zip_fileinfo info{};
        // The steps must run in this order, and the first failure skips the rest and throws.
        if (zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK ||
            zipWriteInFileInZip(archive, content.data(), static_cast<unsigned>(content.size())) != ZIP_OK ||
            zipCloseFileInZip(archive) != ZIP_OK)
            throw std::runtime_error("cannot write " + name);
    }
    // Writes the central directory, without which the file cannot be read as an archive.
    zipClose(archive, nullptr);
}

double secondsOf(const std::function<void()>& work)
{
    // A steady clock, so that setting the system time cannot distort a measurement.
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_UnpackBesideUnzip(benchmark::State& state)
{
    // The process id keeps runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("zip_unpack_bench." + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path archiveFile = root / "archive.zip";
    writeArchive(archiveFile);
    std::ifstream in(archiveFile, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hx::deflate::MemUnZip held(bytes);
    const double unpackedMiB = kEntries * kEntrySize / kMiB;
    double layerSeconds = 0, unzipSeconds = 0;

    for (auto _ : state) {
        const fs::path byLayer = root / "layer", byUnzip = root / "unzip";
        // Both outputs are removed before the clocks start, so each side unpacks into a fresh
        // folder and deleting is not in its seconds.
        fs::remove_all(byLayer);
        fs::remove_all(byUnzip);
        fs::create_directories(byLayer);
        int result = 0;
        layerSeconds += secondsOf([&] {
            held.init();
            unzFile archive = unzOpen2("fromMemory", &held);
            // An archive that does not open gives -1, which the check below treats like a failed
            // unpacking.
            result = archive ? hx::deflate::unzip(byLayer.string(), archive, true, true) : -1;
            if (archive)
                unzClose(archive);
        });
        // With -o unzip overwrites without asking, so it cannot stop to wait for an answer.
        const std::string command = "unzip -q -o " + archiveFile.string() + " -d " + byUnzip.string();
        int unzipResult = 0;
        // This time includes starting the shell and the unzip process.
        unzipSeconds += secondsOf([&] { unzipResult = std::system(command.c_str()); });
        // The sizes are looked up only when both results are 0, as file_size throws for a missing
        // file.
        if (result != 0 || unzipResult != 0 ||
            fs::file_size(byLayer / "payload/part1.bin") != fs::file_size(byUnzip / "payload/part1.bin")) {
            state.SkipWithError("an unpacking failed");
            break;
        }
    }
    fs::remove_all(root);
    const double runs = static_cast<double>(state.iterations());
    // If 5 runs take the layer 2.5 s and unzip 2 s, these are 5 * 100 / 2.5 = 200 and 250 MiB/s,
    // and the ratio is 2 / 2.5 = 0.8; above 1 the layer is faster.
    state.counters["layer_MiB_per_s"] = unpackedMiB * runs / layerSeconds;
    state.counters["unzip_MiB_per_s"] = unpackedMiB * runs / unzipSeconds;
    state.counters["speed_ratio"] = unzipSeconds / layerSeconds;
}

// The count is fixed because each iteration unpacks 100 MiB twice. The reported time covers both
// sides and the deleting, so the counters are what to compare.
BENCHMARK(BM_UnpackBesideUnzip)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
