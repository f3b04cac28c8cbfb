#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include "support/ByteBufferText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using hx::mem::kBlockPayload;
using hx::mem::MemoryAtomList;
using test_support::contents;
using test_support::listOf;

namespace {

std::string randomBytes(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::vector<iovec> segments(const MemoryAtomList& list)
{
    std::vector<iovec> v;
    list.get_data_segments(v, -1);
    return v;
}

// Leaves exactly `free` bytes in the calling thread's current block.
void leaveFreeInCurrentBlock(uint32_t free)
{
    MemoryAtomList filler;
    uint32_t have = MemoryAtomList::GetMemoryAtomAllocator().length;
    if (have < free) {
        filler.push_back(have + 1); // too little room: the thread takes a fresh block
        have = MemoryAtomList::GetMemoryAtomAllocator().length;
    }
    filler.push_back(have - free);
    ASSERT_EQ(MemoryAtomList::GetMemoryAtomAllocator().length, free);
}

} // namespace

TEST(MemoryAtomList, NullAndEmptyAppendsChangeNothing)
{
    MemoryAtomList list = listOf("abc");
    list.push_back(nullptr, 10);
    list.push_front(nullptr, 10);
    MemoryAtomList empty;
    list.push_back(empty);
    EXPECT_EQ(list.length(), 3u);
    EXPECT_EQ(contents(list), "abc");

    MemoryAtomList other = listOf("de");
    list.push_back(other);
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(other.check_integrity());
    other.push_back("x", 1); // still usable
    EXPECT_EQ(contents(list), "abcde");
    EXPECT_EQ(contents(other), "x");

    EXPECT_EQ(list.pop_front(nullptr, 0), hx::NoError) << "a read of nothing";
    EXPECT_EQ(contents(list), "abcde");
}

TEST(MemoryAtomList, AppendsFillTheThreadsCurrentBlock)
{
    const std::string hundred(100, 'h');
    struct Case {
        uint32_t free;
        uint32_t size;
        std::vector<uint32_t> pieces; // descriptor lengths of the result
        bool freshBlockAfter;
    };
    const Case cases[] = {
        {70, 100, {70, 30}, true},   // split over the current block and a fresh one
        {50, 100, {100}, true},      // fewer than 64 free: all into a fresh block
        {20, 30, {30}, true},        // fewer than the piece: all into a fresh block
        {100, 8140, {8140}, false},  // a whole block of its own; the current block stays
        {70, 8240, {8140, 70, 30}, true},
    };
    for (const Case& c : cases) {
        leaveFreeInCurrentBlock(c.free);
        const unsigned char* currentBlock = MemoryAtomList::GetMemoryAtomAllocator().block->payload();
        const std::string bytes(c.size, 'q');
        MemoryAtomList list = listOf(bytes);
        std::vector<uint32_t> pieces;
        for (const iovec& v : segments(list))
            pieces.push_back(static_cast<uint32_t>(v.iov_len));
        EXPECT_EQ(pieces, c.pieces) << "free " << c.free << ", size " << c.size;
        EXPECT_EQ(MemoryAtomList::GetMemoryAtomAllocator().block->payload() != currentBlock, c.freshBlockAfter);
        EXPECT_EQ(contents(list), bytes);
    }
}

TEST(MemoryAtomList, ConsecutiveAppendsGrowOneDescriptor)
{
    leaveFreeInCurrentBlock(1000);
    MemoryAtomList list;
    list.push_back("0123456789", 10);
    list.push_back("abcdefghij", 10);
    EXPECT_EQ(segments(list).size(), 1u);
    EXPECT_EQ(list.length(), 20u);

    MemoryAtomList front;
    front.push_front("cd", 2);
    front.push_front("ab", 2);
    EXPECT_EQ(segments(front).size(), 1u);
    EXPECT_EQ(contents(front), "abcd");
}

TEST(MemoryAtomList, MovingAndSharingNeverCopyPayload)
{
    std::mt19937 rng(1);
    const std::string bytes = randomBytes(rng, 3 * kBlockPayload + 17);
    MemoryAtomList source = listOf(bytes);
    const auto before = segments(source);

    const MemoryAtomList copy(source); // shared copy
    const auto copied = segments(copy);
    ASSERT_EQ(copied.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(copied[i].iov_base, before[i].iov_base);

    MemoryAtomList front;
    ASSERT_EQ(source.pop_front(front, kBlockPayload + 5), hx::NoError);
    EXPECT_EQ(segments(front)[0].iov_base, before[0].iov_base);
    EXPECT_EQ(static_cast<unsigned char*>(segments(source)[0].iov_base),
              static_cast<unsigned char*>(before[1].iov_base) + 5);
    MemoryAtomList back;
    ASSERT_EQ(source.pop_back(back, 20), hx::NoError);
    EXPECT_EQ(contents(back), bytes.substr(bytes.size() - 20));
    EXPECT_EQ(contents(front) + contents(source) + contents(back), bytes);
    EXPECT_EQ(contents(copy), bytes) << "moving bytes out of the source leaves the shared copy alone";
}

TEST(MemoryAtomList, BlocksEmptiedByReadsAreReusedOnlyWhenNothingElseNamesThem)
{
    std::mt19937 rng(3);
    const std::string first = randomBytes(rng, 4 * kBlockPayload);
    MemoryAtomList source = listOf(first + "tail");
    const auto blocks = segments(source);
    MemoryAtomList keptFront;
    ASSERT_EQ(source.peek_front(keptFront, kBlockPayload + 100), hx::NoError); // names blocks 0 and 1
    std::string out(3 * kBlockPayload, '\0');
    ASSERT_EQ(source.pop_front(out.data(), static_cast<uint32_t>(out.size())), hx::NoError);
    EXPECT_EQ(out, first.substr(0, out.size()));

    // The next whole blocks may reuse block 2, never 0 or 1, whose bytes keptFront still shows.
    const std::string second = randomBytes(rng, 4 * kBlockPayload);
    const MemoryAtomList next = listOf(second);
    for (const iovec& segment : segments(next)) {
        EXPECT_NE(segment.iov_base, blocks[0].iov_base);
        EXPECT_NE(segment.iov_base, blocks[1].iov_base);
    }
    EXPECT_EQ(contents(next), second);
    EXPECT_EQ(contents(keptFront), first.substr(0, kBlockPayload + 100));
    EXPECT_EQ(contents(source), first.substr(3 * kBlockPayload) + "tail");
    EXPECT_TRUE(source.check_integrity());
    EXPECT_TRUE(next.check_integrity());
}

TEST(MemoryAtomList, DescriptorsEmptiedByReadsServeLaterAppendsWithoutTheirOldBytes)
{
    // Appends alternating between two lists give each piece a descriptor of its own in one
    // shared block; reading `a` empties them while `b` still names the block.
    leaveFreeInCurrentBlock(4000);
    std::mt19937 rng(5);
    MemoryAtomList a;
    MemoryAtomList b;
    std::string aBytes;
    std::string bBytes;
    for (int i = 0; i < 20; ++i) {
        const std::string piece = randomBytes(rng, 50);
        (i % 2 ? b : a).push_back(piece.data(), 50);
        (i % 2 ? bBytes : aBytes) += piece;
    }
    ASSERT_EQ(segments(a).size(), 10u);
    std::string out(aBytes.size() - 7, '\0');
    ASSERT_EQ(a.pop_front(out.data(), static_cast<uint32_t>(out.size())), hx::NoError);
    EXPECT_EQ(out, aBytes.substr(0, out.size()));

    MemoryAtomList c;
    MemoryAtomList d;
    std::string cBytes;
    for (int i = 0; i < 20; ++i) {
        const std::string piece = randomBytes(rng, 30);
        (i % 2 ? d : c).push_back(piece.data(), 30);
        (i % 2 ? d : c).push_front(piece.data(), 1);
        if (i % 2 == 0)
            cBytes = piece.substr(0, 1) + cBytes + piece;
    }
    EXPECT_EQ(contents(c), cBytes);
    EXPECT_EQ(contents(b), bBytes);
    EXPECT_EQ(contents(a), aBytes.substr(out.size()));
    for (const MemoryAtomList* list : {&a, &b, &c, &d})
        EXPECT_TRUE(list->check_integrity());
}

TEST(MemoryAtomList, CopiesAppendIndependently)
{
    leaveFreeInCurrentBlock(2000);
    MemoryAtomList a = listOf("shared");
    MemoryAtomList b(a);
    a.push_back("-a", 2);
    b.push_back("-b", 2);
    a.push_front(">", 1);
    EXPECT_EQ(contents(a), ">shared-a");
    EXPECT_EQ(contents(b), "shared-b");
}

TEST(MemoryAtomList, AssignmentSharesTheChain)
{
    MemoryAtomList a = listOf("0123456789");
    MemoryAtomList b;
    b = a;
    EXPECT_EQ(segments(b)[0].iov_base, segments(a)[0].iov_base);
    // One chain: an overwrite through either list is seen by both...
    auto at = a.begin();
    ASSERT_EQ(at.write("AB", 2), hx::NoError);
    EXPECT_EQ(contents(b), "AB23456789");
    // ...and the chain lives on while one of them still names it.
    a.clear();
    EXPECT_EQ(contents(b), "AB23456789");
    EXPECT_TRUE(b.check_integrity());
}

TEST(MemoryAtomList, RandomOperationsMatchAByteModel)
{
    std::mt19937 rng(42);
    MemoryAtomList list;
    std::deque<char> model;
    const auto modelText = [&model] { return std::string(model.begin(), model.end()); };
    for (int step = 0; step < 400; ++step) {
        const uint32_t size = rng() % 4 == 0 ? rng() % (3 * kBlockPayload) : rng() % 200;
        const std::string bytes = randomBytes(rng, size);
        const uint32_t n = list.length() ? rng() % (list.length() + 1) : 0;
        switch (rng() % 9) {
        case 0:
            list.push_back(bytes.data(), size);
            model.insert(model.end(), bytes.begin(), bytes.end());
            break;
        case 1:
            list.push_front(bytes.data(), size);
            model.insert(model.begin(), bytes.begin(), bytes.end());
            break;
        case 2: {
            MemoryAtomList other = listOf(bytes);
            if (rng() % 2) {
                list.push_back(other);
                model.insert(model.end(), bytes.begin(), bytes.end());
            } else {
                list.push_front(other);
                model.insert(model.begin(), bytes.begin(), bytes.end());
            }
            break;
        }
        case 3: {
            MemoryAtomList to = listOf("x");
            ASSERT_EQ(list.pop_front(to, n), hx::NoError);
            EXPECT_EQ(contents(to), "x" + modelText().substr(0, n));
            model.erase(model.begin(), model.begin() + n);
            break;
        }
        case 4: {
            MemoryAtomList to;
            ASSERT_EQ(list.pop_back(to, n), hx::NoError);
            EXPECT_EQ(contents(to), modelText().substr(model.size() - n));
            model.erase(model.end() - n, model.end());
            break;
        }
        case 5: {
            std::string out(n, '\0');
            ASSERT_EQ(list.pop_front(out.data(), n), hx::NoError);
            EXPECT_EQ(out, modelText().substr(0, n));
            model.erase(model.begin(), model.begin() + n);
            break;
        }
        case 6: {
            std::string out(n, '\0');
            ASSERT_EQ(list.pop_back(out.data(), n), hx::NoError);
            EXPECT_EQ(out, modelText().substr(model.size() - n));
            model.erase(model.end() - n, model.end());
            break;
        }
        case 7: {
            MemoryAtomList peeked;
            ASSERT_EQ(list.peek_front(peeked, n), hx::NoError);
            EXPECT_EQ(contents(peeked), modelText().substr(0, n));
            break;
        }
        default:
            ASSERT_EQ(list.pop_back(n), hx::NoError);
            model.erase(model.end() - n, model.end());
        }
        ASSERT_TRUE(list.check_integrity()) << "step " << step;
        ASSERT_EQ(contents(list), modelText()) << "step " << step;
    }
}

TEST(MemoryAtomList, TruncatedReadsAnswerAnErrorAndChangeNothing)
{
    MemoryAtomList list;
    list << std::string("hello");
    list.pop_back(1); // the prefix now claims one byte more than there is
    const std::string before = contents(list);
    std::string s = "kept";
    EXPECT_EQ(list >> s, hx::sl_DataContentError);
    EXPECT_EQ(s, "kept");

    char out[64];
    MemoryAtomList to;
    const uint32_t tooMany = list.length() + 1;
    EXPECT_EQ(list.pop_front(to, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.pop_back(to, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.pop_front(out, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.pop_back(out, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.pop_front(tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.pop_back(tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.copy_front(out, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.copy_back(out, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.peek_front(to, tooMany), hx::sl_DataContentError);
    EXPECT_EQ(list.read(s, tooMany), hx::sl_DataContentError);
    uint32_t value = 0;
    MemoryAtomList three = listOf("abc");
    EXPECT_EQ(three.pop_front_le32(value), hx::sl_DataContentError);
    auto at = list.begin();
    at += 2;
    EXPECT_EQ(at.write("0123456789", 10), hx::sl_DataContentError);
    EXPECT_EQ(at.fill('z', 10), hx::sl_DataContentError);
    EXPECT_EQ((at >> std::pair<void*, uint32_t>(out, 10)), hx::sl_DataContentError);
    EXPECT_EQ(contents(list), before);
    EXPECT_TRUE(to.empty());
}

TEST(MemoryAtomList, StringsKeepTheirZeroBytes)
{
    const std::string withZeros("a\0b\0\0", 5);
    MemoryAtomList list = listOf(withZeros + withZeros);
    std::string s("x\0", 2);
    ASSERT_EQ(list.append(s, 5), hx::NoError);
    EXPECT_EQ(s, std::string("x\0", 2) + withZeros);
    ASSERT_EQ(list.read(s, 5), hx::NoError);
    EXPECT_EQ(s, withZeros);

    MemoryAtomList framed;
    framed << std::string("abc");
    EXPECT_EQ(framed.length(), 7u);
    framed << withZeros;
    ASSERT_EQ(framed >> s, hx::NoError);
    EXPECT_EQ(s, "abc");
    ASSERT_EQ(framed >> s, hx::NoError);
    EXPECT_EQ(s, withZeros);
    EXPECT_TRUE(framed.empty());
}

TEST(MemoryAtomList, CompareAnswersOrderAndFirstDifference)
{
    MemoryAtomList whole = listOf("abcdef");
    MemoryAtomList split = listOf("ab");
    MemoryAtomList tail = listOf("cdaf");
    split.push_back(tail);
    uint32_t firstDifference = 77;
    EXPECT_GT(MemoryAtomList::compare(whole, split, &firstDifference), 0);
    EXPECT_EQ(firstDifference, 4u);

    firstDifference = 77;
    MemoryAtomList prefix = listOf("abc");
    EXPECT_EQ(MemoryAtomList::compare(whole, prefix, &firstDifference), -1);
    EXPECT_EQ(MemoryAtomList::compare(prefix, whole, &firstDifference), 1);
    EXPECT_EQ(firstDifference, 77u);
    EXPECT_EQ(MemoryAtomList::compare(whole, MemoryAtomList(whole), nullptr), 0);
}

TEST(MemoryAtomList, ChecksumsAndBase64)
{
    MemoryAtomList empty;
    EXPECT_EQ(empty.crc16(), 0);
    EXPECT_EQ(empty.crc32(), 0u);
    MemoryAtomList out;
    MemoryAtomList::base64(out, empty);
    EXPECT_TRUE(out.empty());

    std::mt19937 rng(3);
    const std::string bytes = randomBytes(rng, 2 * kBlockPayload + 99);
    MemoryAtomList list = listOf(bytes);
    EXPECT_EQ(list.crc32(), crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    hx::Crc16 crc;
    crc.crc16_update(bytes.data(), bytes.size());
    EXPECT_EQ(list.crc16(), crc.value());

    list.base64();
    list.unbase64();
    EXPECT_EQ(contents(list), bytes);

    MemoryAtomList text;
    MemoryAtomList::base64(text, listOf(std::string(54, 'z')));
    const std::string encoded = contents(text);
    EXPECT_EQ(encoded.size(), 74u);
    EXPECT_EQ(encoded.substr(72), "\n\n");
}

TEST(MemoryAtomList, IteratorMovesAndWritesAcrossDescriptors)
{
    MemoryAtomList list = listOf("0123");
    MemoryAtomList tail = listOf("4567");
    list.push_back(tail);
    auto at = list.begin();
    at += 3;
    ASSERT_EQ(at.write("ab", 2), hx::NoError);
    EXPECT_EQ(contents(list), "012ab567");
    ASSERT_EQ(at.fill('-', 2), hx::NoError);
    EXPECT_EQ(contents(list), "012ab--7");
    at -= 7;
    char out[3] = {};
    ASSERT_EQ((at >> std::pair<void*, uint32_t>(out, 3)), hx::NoError);
    EXPECT_EQ(std::string(out, 3), "012");
    at += 100;
    EXPECT_EQ(at, list.end());

    auto from = list.begin();
    from += 2;
    auto until = from;
    until += 4;
    MemoryAtomList part;
    list.copy(part, from, until);
    EXPECT_EQ(contents(part), "2ab-");
    list.copy(list, from, until);
    EXPECT_EQ(contents(list), "012ab--72ab-");

    uint32_t firstDifference = 0;
    EXPECT_EQ(MemoryAtomList::compare(from, "2ab-", 4, &firstDifference), 0);
    EXPECT_LT(MemoryAtomList::compare(from, "2ax-", 4, &firstDifference), 0);
    EXPECT_EQ(firstDifference, 2u);
    auto nearEnd = list.end();
    nearEnd -= 2;
    EXPECT_EQ(MemoryAtomList::compare(nearEnd, "b-xx", 4, &firstDifference), 1);
    EXPECT_EQ(firstDifference, 2u);
    EXPECT_EQ(MemoryAtomList::compare(MemoryAtomList::iterator(), "", 0, nullptr), -1);
}

TEST(MemoryAtomList, DumpShowsTheFirstBytesOfEachDescriptor)
{
    leaveFreeInCurrentBlock(2000);
    MemoryAtomList list = listOf(std::string(1000, 'A'));
    std::ostringstream text;
    text << list;
    const std::string dump = text.str();
    EXPECT_NE(dump.find("overall size: 1000\n"), std::string::npos);
    EXPECT_NE(dump.find("0) , raddr: 0\n ->"), std::string::npos);
    EXPECT_EQ(dump.find("raddr:", dump.find("raddr:") + 1), std::string::npos);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2 + 1 + 16);
}

TEST(MemoryAtomList, DumpNamesTheAddressOfTheListItself)
{
    // The address ties a dump to the list the rest of the log names; one of a copy ties it to nothing.
    MemoryAtomList list = listOf("abc");
    std::ostringstream expected;
    expected << "dump MemoryAtomList at 0x" << std::hex << reinterpret_cast<uintptr_t>(&list) << "\n";
    for (bool limited : {false, true}) {
        std::ostringstream text;
        if (limited)
            text << std::pair<const MemoryAtomList&, unsigned>(list, 2);
        else
            text << list;
        EXPECT_EQ(text.str().rfind(expected.str(), 0), 0u) << text.str();
    }
}

TEST(MemoryAtomList, BytesOutliveTheThreadThatWroteThem)
{
    // Each thread appends into blocks of its own, without a lock; its current block goes
    // when it ends, the bytes stay with the lists.
    std::vector<MemoryAtomList> lists(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < lists.size(); ++t)
        threads.emplace_back([&lists, t] {
            for (uint32_t i = 0; i < 500; ++i)
                lists[t].push_back(std::string(1 + i % 50, static_cast<char>('a' + t)).data(), 1 + i % 50);
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 0; t < lists.size(); ++t) {
        const std::string bytes = contents(lists[t]);
        EXPECT_EQ(bytes.size(), 10 * (50u * 51 / 2));
        EXPECT_EQ(bytes.find_first_not_of(static_cast<char>('a' + t)), std::string::npos);
        EXPECT_TRUE(lists[t].check_integrity());
    }
}

namespace {

struct Deflater {
    z_stream z{};
    Deflater() { deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&z); }
};

struct Inflater {
    z_stream z{};
    Inflater() { inflateInit2(&z, 14); }
    ~Inflater() { inflateEnd(&z); }
};

} // namespace

TEST(MemoryAtomListCompression, RoundTripsAcrossBlockBoundaries)
{
    std::mt19937 rng(5);
    for (uint32_t size : {1u, kBlockPayload - 1, kBlockPayload, kBlockPayload + 1, 3 * kBlockPayload + 5, 200000u}) {
        // half random, half repetitive, so output spans several blocks either way
        std::string bytes = randomBytes(rng, size / 2) + std::string(size - size / 2, 'r');
        MemoryAtomList list = listOf(bytes);
        Deflater deflater;
        ASSERT_EQ(list.compress(&deflater.z, Z_FINISH), hx::NoError);
        Inflater inflater;
        ASSERT_EQ(list.decompress(&inflater.z, static_cast<int>(size)), hx::NoError) << size;
        EXPECT_EQ(contents(list), bytes) << size;
    }
    MemoryAtomList empty;
    Deflater deflater;
    ASSERT_EQ(empty.compress(&deflater.z, Z_SYNC_FLUSH), hx::NoError);
    EXPECT_TRUE(empty.empty());
}

// zlib's own bytes for the messages of one stream, each deflated into room to spare and ended
// at the flush point.
std::vector<std::string> zlibMessages(const std::vector<std::string>& messages, int flush)
{
    Deflater deflater;
    std::vector<std::string> packed;
    for (const std::string& message : messages) {
        std::string out(message.size() + 1024, '\0');
        deflater.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.data()));
        deflater.z.avail_in = static_cast<uInt>(message.size());
        deflater.z.next_out = reinterpret_cast<Bytef*>(out.data());
        deflater.z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&deflater.z, flush), Z_OK);
        out.resize(out.size() - deflater.z.avail_out);
        packed.push_back(out);
    }
    return packed;
}

TEST(MemoryAtomListCompression, AFlushWritesTheSameBytesWhateverRoomTheThreadsBlockHasLeft)
{
    // The room left in the thread's current block comes from whatever the thread did before,
    // another session's traffic among it; a message's bytes and the stream's position must not
    // depend on it, also where the flush fills that room exactly.
    std::mt19937 rng(7);
    const std::vector<std::string> messages = {randomBytes(rng, 300) + std::string(2700, 'a'),
                                               std::string(2000, 'b') + randomBytes(rng, 500)};
    const std::vector<std::string> expected = zlibMessages(messages, Z_SYNC_FLUSH);
    const uint32_t largest = static_cast<uint32_t>(std::max(expected[0].size(), expected[1].size()));
    for (uint32_t room = 64; room <= largest + 8; ++room) {
        Deflater deflater;
        for (size_t k = 0; k < messages.size(); ++k) {
            MemoryAtomList list = listOf(messages[k]);
            leaveFreeInCurrentBlock(room);
            ASSERT_EQ(list.compress(&deflater.z, Z_SYNC_FLUSH), hx::NoError);
            ASSERT_EQ(contents(list), expected[k]) << "message " << k << " with " << room << " bytes of room";
        }
        MemoryAtomList again;
        ASSERT_EQ(again.compress(&deflater.z, nullptr, 0, true, Z_SYNC_FLUSH), hx::NoError);
        ASSERT_TRUE(again.empty()) << "a second flush without new bytes adds nothing";
    }
}

TEST(MemoryAtomListCompression, BadStreamsAnswerErrors)
{
    const std::string bytes(5000, 'x');
    MemoryAtomList packed = listOf(bytes);
    Deflater deflater;
    ASSERT_EQ(packed.compress(&deflater.z, Z_FINISH), hx::NoError);

    MemoryAtomList withGarbage(packed);
    withGarbage.push_back("garbage", 7);
    Inflater first;
    EXPECT_EQ(withGarbage.decompress(&first.z, -1), hx::sl_DataContentError);
    EXPECT_EQ(contents(withGarbage), bytes) << "the inflated bytes stay";

    MemoryAtomList broken = listOf("\x78\x01not a deflate stream at all");
    const std::string before = contents(broken);
    Inflater second;
    EXPECT_EQ(broken.decompress(&second.z, -1), hx::dl_CompressionError);
    EXPECT_EQ(contents(broken), before);

    MemoryAtomList bomb(packed);
    Inflater third;
    EXPECT_EQ(bomb.decompress(&third.z, -1, 4096), hx::sl_DataContentError);
    EXPECT_EQ(MemoryAtomList::compare(bomb, packed, nullptr), 0) << "a capped inflation keeps the input";
}
