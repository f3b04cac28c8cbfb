// Saving a shared property of 10,000 slots, each with a 64 KiB binary block (CRC-16 and Base64
// per slot), to a file, beside the reference of the same run: the same bytes Base64-encoded
// and written to a file without the document around them. Goal: the save runs at least half
// as fast as the reference.
#include "depreciated/messaging/SharedPropertyMapFile.h"

#include "io/File.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace service::messaging;
using hx::mem::MemoryAtomList;

constexpr int cSlots = 10000;
constexpr uint32_t cBlockBytes = 64 * 1024;
// Distinct contents, shared round-robin by the slots (copies share their bytes).
constexpr int cDistinctBlocks = 16;

const std::vector<MemoryAtomList>& blocks()
{
    static const std::vector<MemoryAtomList> made = [] {
        std::vector<MemoryAtomList> lists;
        std::string bytes(cBlockBytes, '\0');
        for (int k = 0; k < cDistinctBlocks; ++k) {
            for (uint32_t i = 0; i < cBlockBytes; ++i)
                bytes[i] = static_cast<char>((i * 131 + k * 17 + (i >> 9)) % 251);
            lists.emplace_back(bytes.data(), cBlockBytes);
        }
        return lists;
    }();
    return made;
}

SlotMap slotSet()
{
    SlotMap slotSet;
    for (int i = 0; i < cSlots; ++i) {
        const std::string name = "stream" + std::to_string(i);
        slotSet.emplace(name, SlotValue(DataFormat::USER_DEFINED,
                                        SlotBlocks(MemoryAtomList(name.data(), uint32_t(name.size())),
                                                   blocks()[i % cDistinctBlocks])));
    }
    return slotSet;
}

// A file in a fresh folder of its own; finish removes both.
std::string scratchFile()
{
    char pattern[] = "/tmp/shared_property_bench_XXXXXX";
    return std::string(mkdtemp(pattern)) + "/file";
}

void finish(benchmark::State& state, const std::string& path)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * cSlots * int64_t(cBlockBytes));
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

void BM_SharedPropertySave(benchmark::State& state)
{
    const SlotMap stored = slotSet();
    const std::string path = scratchFile();
    for (auto _ : state)
        if (SharedPropertyMapFile::write(path, stored) != hx::NoError)
            state.SkipWithError("the save failed");
    finish(state, path);
}
BENCHMARK(BM_SharedPropertySave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainBase64ToFile(benchmark::State& state)
{
    const SlotMap stored = slotSet();
    const std::string path = scratchFile();
    for (auto _ : state) {
        hx::io::File file;
        if (!file.Open(path, "wb"))
            state.SkipWithError("cannot open the file");
        for (const auto& entry : stored) {
            MemoryAtomList encoded;
            MemoryAtomList::base64(encoded, entry.second.second.second);
            file.Write(encoded);
        }
        file.Close();
    }
    finish(state, path);
}
BENCHMARK(BM_PlainBase64ToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
