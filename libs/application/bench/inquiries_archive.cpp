// The support-case archive's values: one archived case encoded (record, compact JSON, zlib at
// level 1 with window bits 14, Base64 with line feeds, outer JSON) and decoded back to a case,
// for record texts of 1 KiB, 64 KiB and 1 MiB, and the compressed value alone of the same
// record text, beside zlib's compress2/uncompress at level 1 with a plain Base64 coder on the
// same record bytes in the same run; the archive aims at no less than 0.8 times their speed. And inquiryArchives over 1,000 entries beside decoding the
// same values once with zlib and Base64 alone.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "support/ArchivedCases.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using application::dm::InquiriesArchive;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::ServerDO;

const char cLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string plainBase64(const std::string& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
        if (at + 1 < bytes.size())
            group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size())
            group |= static_cast<uint8_t>(bytes[at + 2]);
        text += cLetters[group >> 18];
        text += cLetters[(group >> 12) & 63];
        text += at + 1 < bytes.size() ? cLetters[(group >> 6) & 63] : '=';
        text += at + 2 < bytes.size() ? cLetters[group & 63] : '=';
    }
    return text;
}

std::string plainUnbase64(const std::string& text)
{
    static const std::vector<int> values = [] {
        std::vector<int> table(256, -1);
        for (int n = 0; n < 64; ++n)
            table[static_cast<uint8_t>(cLetters[n])] = n;
        return table;
    }();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        const int value = values[static_cast<uint8_t>(c)];
        if (value < 0)
            continue;
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(group >> bits);
        }
    }
    return bytes;
}

std::string zlibCompressed(const std::string& bytes)
{
    uLongf size = compressBound(bytes.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              bytes.size(), 1);
    packed.resize(size);
    return packed;
}

std::string zlibUncompressed(const std::string& packed, size_t size)
{
    std::string bytes(size, '\0');
    uLongf length = size;
    uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
               packed.size());
    bytes.resize(length);
    return bytes;
}

// A case whose description content makes its record text about `size` bytes: support-case
// prose, numbered so that it does not repeat.
SmartPtr<InquiryArchived> caseOfSize(const std::string& identity, size_t size)
{
    std::string content;
    for (int line = 0; content.size() < size; ++line)
        content += "Line " + std::to_string(line * 7919 % 100003) + ": the printer on floor " +
                   std::to_string(line % 9) + " stops after page " + std::to_string(line * 31 % 997) + ".\n";
    content.resize(size > 400 ? size - 400 : size);
    return test_support::archivedCase(identity, "Printer", {{"InquiryId", "[42]"}}, content);
}

void BM_ArchiveEncode(benchmark::State& state)
{
    const SmartPtr<InquiryArchived> archived = caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0)));
    const std::string record = ServerDO::valueText(archived);
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerDO::compressedText(ServerDO::valueText(archived)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ArchiveEncode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// The compressed value alone, of the record's text: what the archive adds to zlib and Base64
// apart from writing and reading the record.
void BM_ValueEncode(benchmark::State& state)
{
    const std::string record = ServerDO::valueText(caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerDO::compressedText(record));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ValueEncode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_ValueDecode(benchmark::State& state)
{
    const std::string record = ServerDO::valueText(caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0))));
    const std::string value = ServerDO::compressedText(record);
    std::string text;
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerDO::uncompressedText(value, &text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ValueDecode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_ZlibAndBase64Encode(benchmark::State& state)
{
    const std::string record = ServerDO::valueText(caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(plainBase64(zlibCompressed(record)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ZlibAndBase64Encode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_ArchiveDecode(benchmark::State& state)
{
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    const SmartPtr<InquiryArchived> archived = caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0)));
    archive->syncInquiry(archived);
    const InquiryIdentity identity("Inquiry~bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(archive->archivedInquiry(identity));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ServerDO::valueText(archived).size()));
}
BENCHMARK(BM_ArchiveDecode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_ZlibAndBase64Decode(benchmark::State& state)
{
    const std::string record = ServerDO::valueText(caseOfSize("Inquiry~bench", static_cast<size_t>(state.range(0))));
    const std::string text = plainBase64(zlibCompressed(record));
    for (auto _ : state)
        benchmark::DoNotOptimize(zlibUncompressed(plainUnbase64(text), record.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ZlibAndBase64Decode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// An archive of 1,000 cases of about 1 KiB each.
SmartPtr<InquiriesArchive> thousandCases()
{
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    for (int n = 0; n < 1000; ++n)
        archive->syncInquiry(caseOfSize("Inquiry~case" + std::to_string(n), 1 << 10));
    return archive;
}

void BM_ListThousandEntries(benchmark::State& state)
{
    const SmartPtr<InquiriesArchive> archive = thousandCases();
    for (auto _ : state)
        benchmark::DoNotOptimize(archive->inquiryArchives());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_ListThousandEntries)->Unit(benchmark::kMillisecond);

void BM_DecodeThousandValuesOnce(benchmark::State& state)
{
    const SmartPtr<InquiriesArchive> archive = thousandCases();
    // The Base64 texts of the stored values, without their outer JSON and its escaped line feeds.
    std::vector<std::string> texts;
    for (const auto& [key, value] : archive->values()) {
        std::string text = value.substr(2, value.size() - 4);
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at))
            text.erase(at, 2);
        texts.push_back(text);
    }
    for (auto _ : state)
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(zlibUncompressed(plainUnbase64(text), 4 << 10));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_DecodeThousandValuesOnce)->Unit(benchmark::kMillisecond);

} // namespace
