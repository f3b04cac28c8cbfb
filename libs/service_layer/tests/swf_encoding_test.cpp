// The byte forms under a session recording: AMF values, SWF records and tags, and the output
// stream with its staging, hand-off to the writer thread and in-place patches.

#include "recording/flash/Amf.h"
#include "recording/flash/RecorderWorker.h"
#include "recording/flash/SwfRecords.h"
#include "recording/flash/SwfStream.h"
#include "recording/flash/SwfTags.h"

#include "SerializationLifetime.h"
#include "delegate/QueuedCalls.h"
#include "threading/Threads.h"
#include "support/ByteLists.h"
#include "support/FilesUpTo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using test_support::Bytes;
using test_support::bytesOf;
using test_support::listOf;

Bytes amfWritten(const std::function<void(unsigned char*&)>& write)
{
    unsigned char buffer[64] = {};
    unsigned char* cursor = buffer;
    write(cursor);
    return Bytes(buffer, cursor);
}

struct AmfWriteCase {
    const char* what;
    std::function<void(unsigned char*&)> write;
    Bytes expected;
};

TEST(SwfAmf, WritersGiveThePublishedBytes)
{
    const AmfWriteCase cases[] = {
        {"U29 0x7F", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x7F); }, {0x7F}},
        {"U29 0x80", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x80); }, {0x81, 0x00}},
        {"U29 0x3FFF", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x3FFF); }, {0xFF, 0x7F}},
        {"U29 0x4000", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x4000); }, {0x81, 0x80, 0x00}},
        {"U29 0x1FFFFF", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x1FFFFF); }, {0xFF, 0xFF, 0x7F}},
        {"U29 0x200000", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x200000); },
         {0x80, 0xC0, 0x80, 0x00}},
        {"U29 max", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, flash::kAmf3MaxU29); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"U29 beyond 29 bits", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 1u << 29); }, {}},
        {"array length inline", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 100016, false); },
         {0x8C, 0x9A, 0x61}},
        {"array length reference", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 100016, true); },
         {0x8C, 0x9A, 0x60}},
        {"fixed array length", [](unsigned char*& c) { flash::WriteFixAMF3ArrayLen(c, 5, false); },
         {0x80, 0x80, 0x0B}},
        {"fixed array length, large", [](unsigned char*& c) { flash::WriteFixAMF3ArrayLen(c, 0xFFFFF, false); },
         {0xFF, 0xFF, 0x7F}},
        {"date", [](unsigned char*& c) { flash::WriteAMF3Date(c, 1500); },
         {0x08, 0x01, 0x40, 0x97, 0x70, 0, 0, 0, 0, 0}},
        {"string", [](unsigned char*& c) { flash::WriteAMF3String(c, "abc"); }, {0x06, 0x07, 0x61, 0x62, 0x63}},
        {"integer", [](unsigned char*& c) { flash::WriteAMF3Integer(c, 0x80); }, {0x04, 0x81, 0x00}},
        {"double", [](unsigned char*& c) { flash::WriteAMF3Number(c, 1.0); }, {0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"AMF0 string", [](unsigned char*& c) { flash::WriteAMF0String(c, "abc"); },
         {0x02, 0x00, 0x03, 0x61, 0x62, 0x63}},
        {"AMF0 number", [](unsigned char*& c) { flash::WriteAMF0Number(c, -2.0); },
         {0x00, 0xC0, 0x00, 0, 0, 0, 0, 0, 0}},
    };
    for (const AmfWriteCase& c : cases)
        EXPECT_EQ(amfWritten(c.write), c.expected) << c.what;

    hx::mem::MemoryAtomList date;
    flash::WriteAMF3Date(date, 1500);
    EXPECT_EQ(bytesOf(date), amfWritten([](unsigned char*& c) { flash::WriteAMF3Date(c, 1500); }));
}

TEST(SwfAmf, CursorReadersReadWhatWasWrittenAndNeverPastTheEnd)
{
    for (uint32_t value : {0u, 0x7Fu, 0x80u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0x200000u, flash::kAmf3MaxU29}) {
        const Bytes bytes = amfWritten([value](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, value); });
        flash::AmfReadCursor cursor(bytes.data(), bytes.size());
        EXPECT_EQ(flash::ReadAMF3_UI29_Body(cursor), value);
        EXPECT_EQ(cursor.left(), 0u);
        EXPECT_FALSE(cursor.failed);
    }
    const Bytes reference = {0x0A};
    const Bytes inlineHeader = {0x0B};
    flash::AmfReadCursor r(reference.data(), 1), i(inlineHeader.data(), 1);
    EXPECT_EQ(flash::ReadAMF3ArrayLen(r), flash::AmfHeader(5, true));
    EXPECT_EQ(flash::ReadAMF3ArrayLen(i), flash::AmfHeader(5, false));

    const Bytes amf0 = {0x02, 0x00, 0x03, 'a', 'b', 'c', 0xEE};
    flash::AmfReadCursor s(amf0.data(), amf0.size());
    EXPECT_EQ(flash::ReadAMF0String(s), "abc");
    EXPECT_EQ(s.at - amf0.data(), 6);

    // A date whose header is not 0x01 (here four bytes long) is read all the same.
    const Bytes date = {0x08, 0x81, 0x81, 0x81, 0x01, 0x40, 0x97, 0x70, 0, 0, 0, 0, 0};
    flash::AmfReadCursor d(date.data(), date.size());
    EXPECT_EQ(flash::ReadAMF3Date(d), 1500);
    EXPECT_FALSE(d.failed);

    // Lengths that claim more than there is: nothing is read beyond the buffer.
    const Bytes longString = {0x0C, 0x00, 0x00, 0x10, 0x00, 'x'};
    flash::AmfReadCursor l(longString.data(), longString.size());
    EXPECT_EQ(flash::ReadAMF0LongString(l), "");
    EXPECT_TRUE(l.failed);
    const Bytes shortArray = {0x0C, 0x81, 0x01, 'x'};
    flash::AmfReadCursor a(shortArray.data(), shortArray.size());
    hx::mem::MemoryAtomList out;
    flash::ReadAMF3ByteArray(out, a);
    EXPECT_TRUE(a.failed);
    EXPECT_TRUE(out.empty());
    const Bytes cut = {0x05, 0x40};
    flash::AmfReadCursor n(cut.data(), cut.size());
    EXPECT_EQ(flash::ReadAMF3Number(n), 0.0);
    EXPECT_TRUE(n.failed);
}

TEST(SwfAmf, ListReadersConsumeValuesAndRefuseShortOnesUnchanged)
{
    hx::mem::MemoryAtomList list;
    flash::WriteAMF3Date(list, 1500);
    flash::AppendAMF3Header(list, flash::kAmf3Xml, 3);
    list.push_back("abc", 3);
    flash::AppendAMF3Header(list, flash::kAmf3ByteArray, 2);
    list.push_back("\x01\x02", 2);

    EXPECT_EQ(flash::GetAMF3Type(list), flash::kAmf3Date);
    int64_t ms = 0;
    ASSERT_EQ(flash::ReadAMF3Date(list, ms), hx::NoError);
    EXPECT_EQ(ms, 1500);
    hx::mem::MemoryAtomList text, binary;
    ASSERT_EQ(flash::ReadAMF3String(text, list), hx::NoError);
    EXPECT_EQ(bytesOf(text), Bytes({'a', 'b', 'c'}));
    ASSERT_EQ(flash::ReadAMF3ByteArray(binary, list), hx::NoError);
    EXPECT_EQ(bytesOf(binary), Bytes({1, 2}));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(flash::GetAMF3Type(list), -1);

    hx::mem::MemoryAtomList shortValue = listOf({0x0C, 0x0B, 'a', 'b'});
    hx::mem::MemoryAtomList nothing;
    EXPECT_EQ(flash::ReadAMF3ByteArray(nothing, shortValue), hx::sl_DataContentError);
    EXPECT_EQ(shortValue.length(), 4u);
    hx::mem::MemoryAtomList shortDate = listOf({0x08, 0x01, 0x40});
    EXPECT_EQ(flash::ReadAMF3Date(shortDate, ms), hx::sl_DataContentError);
    EXPECT_EQ(shortDate.length(), 3u);
}

// A stream whose output a test can take.
struct DrainableStream : flash::SwfStreamInterface {
    using SwfStreamInterface::copyPending;
    using SwfStreamInterface::takeAllPending;
};

// What a tag writer gives a stream.
Bytes tagBytes(const std::function<void(flash::SwfStreamInterface&)>& write)
{
    DrainableStream stream;
    stream.Create(-1);
    write(stream);
    stream.Close();
    hx::mem::MemoryAtomList out;
    stream.takeAllPending(out);
    return bytesOf(out);
}

Bytes prefix(const Bytes& bytes, size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// A file stream over a temporary file on the recorder's worker thread, and the file's bytes.
class SwfStreamFile : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }

    Bytes fileBytes(const std::string& name) const
    {
        std::ifstream in(mFolder / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    test_support::TempFolder mFolder;
};

TEST_F(SwfStreamFile, TheMovieHeaderAndTheFirstTagsHaveThePublishedBytes)
{
    flash::SwfFileOutStream file;
    ASSERT_EQ(file.Create(mFolder / "movie.swf", -1), hx::NoError);
    flash::SwfMovieClip clip;
    clip.Create(&file, 10, 20, -1, true, true, false, true, false, hx::Point(1024, 768), 0x91A7B2, true);
    clip.Close();
    file.Close();
    EXPECT_EQ(file.lastError(), hx::NoError);
    const Bytes expected = {0x46, 0x57, 0x53, 0x0A, 0x22, 0x00, 0x00, 0x00, // length patched: 34
                            0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x14, 0x01, 0x00,
                            0x44, 0x11, 0x1A, 0x00, 0x00, 0x00, 0x43, 0x02, 0x91, 0xA7, 0xB2, 0x00, 0x00};
    EXPECT_EQ(fileBytes("movie.swf"), expected);
}

TEST_F(SwfStreamFile, TagsTakeTheShortHeaderUpTo62BytesAndTheLongOneBeyond)
{
    struct Case {
        const char* what;
        std::function<void(flash::SwfStreamInterface&)> write;
        Bytes head;
        size_t total;
    };
    auto metaData = [](size_t n) {
        return [n](flash::SwfStreamInterface& s) {
            s.records() << flash::SwfMetaData{std::string(n, 'm')};
            s.AppendContent(s.records());
        };
    };
    flash::SwfActionEncoder encoder;
    const Case cases[] = {
        {"metadata of 1024", metaData(1024), {0x7F, 0x13, 0x01, 0x04, 0x00, 0x00, 'm'}, 1031},
        {"metadata of 61", metaData(61), {0x7E, 0x13, 'm'}, 64},
        {"metadata of 62", metaData(62), {0x7F, 0x13, 63, 0, 0, 0, 'm'}, 69},
        {"one link", [&encoder](flash::SwfStreamInterface& s) { encoder.EncodeSymbolLinks(s); },
         {0x1A, 0x13, 0x01, 0x00, 0x00, 0x00, 'd'}, 28},
        {"show frame", [](flash::SwfStreamInterface& s) { flash::EncodeEmptyTag(s, flash::kTagShowFrame); },
         {0x40, 0x00}, 2},
    };
    for (const Case& c : cases) {
        const Bytes bytes = tagBytes(c.write);
        EXPECT_EQ(prefix(bytes, c.head.size()), c.head) << c.what;
        EXPECT_EQ(bytes.size(), c.total) << c.what;
    }

    // Binary tags: 56 data bytes still short (length 62), 57 long; a streaming tag never fed
    // is closed with length 6.
    for (uint32_t n : {56u, 57u}) {
        flash::SwfFileOutStream file;
        const std::string name = "binary" + std::to_string(n);
        ASSERT_EQ(file.Create(mFolder / name, -1), hx::NoError);
        flash::SwfMovieClip clip;
        clip.Create(&file, 10, 20, -1, false, false, false, false, false, hx::Point(1, 1), 0, false);
        flash::SwfBinaryData tag;
        tag.Create(&clip, -1, false);
        const Bytes data(n, 0x5A);
        tag.AppendContent(data.data(), n);
        hx::mem::MemoryAtomList copy;
        tag.GetContent(copy);
        EXPECT_EQ(bytesOf(copy), data);
        tag.Close();
        clip.Flush(true);
        file.Close();
        const Bytes bytes = fileBytes(name);
        const size_t at = bytes.size() - n - (n == 56 ? 8 : 12);
        const Bytes head = n == 56 ? Bytes{0xFE, 0x15, 0x01, 0x00} : Bytes{0xFF, 0x15, 63, 0, 0, 0, 0x01, 0x00};
        EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + head.size()), head) << n;
    }
    flash::SwfFileOutStream file;
    ASSERT_EQ(file.Create(mFolder / "streaming", -1), hx::NoError);
    flash::SwfMovieClip clip;
    clip.Create(&file, 10, 20, -1, false, false, false, false, false, hx::Point(1, 1), 0, false);
    clip.Flush(true);
    const uint64_t start = clip.GetOutputOffset();
    flash::SwfBinaryData tag;
    tag.Create(&clip, -1, true);
    EXPECT_EQ(tag.characterId(), 1);
    tag.Close();
    clip.Flush(true);
    file.Close();
    const Bytes bytes = fileBytes("streaming");
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()),
              Bytes({0xFF, 0x15, 6, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0}));
}

TEST(SwfRecords, RectanglesPackWithTheBitsTheirValuesNeed)
{
    const flash::RECT frame(hx::Rect(0, 0, 20480, 15360));
    EXPECT_EQ(frame.bytes(), Bytes({0x80, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x00}));
    EXPECT_EQ(frame.bitCount(), 5u + 4 * 16);
    const flash::RECT zero(hx::Rect(0, 0, 0, 0));
    EXPECT_EQ(zero.bitCount(), 5u + 4 * 2);
    EXPECT_EQ(zero.bytes(), Bytes({0x10, 0x00}));
    // A negative edge counts as 1 - smallest: -1 gives 2, which takes two bits and a sign.
    const flash::RECT negative(hx::Rect(-1, 0, 1, 0));
    EXPECT_EQ(negative.bytes()[0] >> 3, 3);

    flash::SwfBitset bits;
    bits.PushBits(0xFF, 0);
    bits.PushBits(0xFF, -3);
    EXPECT_EQ(bits.bitCount(), 0u);
    bits.PushBits(0x5, 3);
    bits.PushBits(0x1FF, 9);
    EXPECT_EQ(bits.bytes(), Bytes({0xBF, 0xF0}));

    flash::MATRIX matrix;
    hx::mem::MemoryAtomList list;
    matrix.serialize(list);
    EXPECT_EQ(bytesOf(list), Bytes({0x00})); // no scale, no rotation, NTranslateBits 0
    matrix.hasTranslate = true;
    matrix.translateX = 3;
    matrix.translateY = -1;
    hx::mem::MemoryAtomList translated;
    matrix.serialize(translated);
    // 0, 0, NTranslateBits 00011, 011, 111, padding
    EXPECT_EQ(bytesOf(translated), Bytes({0x06, 0xF8}));
}

TEST_F(SwfStreamFile, SmallAppendsStayStagedUntilTheBufferIsFull)
{
    flash::SwfStreamInterface stream;
    stream.Create(-1);
    const Bytes block(15999, 1);
    stream.AppendContent(block.data(), 15999);
    stream.Flush(false);
    EXPECT_EQ(stream.stagedBytes(), 15999u);
    stream.AppendContent(block.data(), 1);
    EXPECT_EQ(stream.stagedBytes(), 16000u);
    EXPECT_EQ(stream.pendingBytes(), 0u);
    stream.AppendContent(block.data(), 1);
    EXPECT_EQ(stream.stagedBytes(), 0u);
    EXPECT_EQ(stream.pendingBytes(), 16001u);

    // A full staging buffer leaves at the next flush, forced or not.
    stream.AppendContent(block.data(), 15999);
    stream.AppendContent(block.data(), 1);
    stream.Flush(false);
    EXPECT_EQ(stream.stagedBytes(), 0u);
    EXPECT_EQ(stream.pendingBytes(), 32001u);
    stream.Flush(false);
    EXPECT_EQ(stream.pendingBytes(), 32001u);
    stream.AppendContent(block.data(), 5);
    stream.Flush(true);
    EXPECT_EQ(stream.pendingBytes(), 32006u);
    EXPECT_EQ(stream.appendedBytes(), 32006u);

    // Switching compression on a stream without compressor changes nothing.
    stream.DisableCompression();
    EXPECT_EQ(stream.currentLevel(), -1);
    EXPECT_EQ(stream.pendingBytes(), 32006u);
}

TEST_F(SwfStreamFile, OutputLeavesIn128KiBUnitsAndPatchesLandWhereverTheBytesAre)
{
    flash::SwfFileOutStream file;
    ASSERT_EQ(file.Create(mFolder / "out", -1), hx::NoError);
    Bytes expected(200000);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(i * 7);
    hx::mem::MemoryAtomList bytes = listOf(expected);
    file.AppendContent(bytes);
    file.Flush(false);
    EXPECT_EQ(file.handedOver(), 131072u);
    EXPECT_EQ(file.pendingBytes(), 68928u);
    EXPECT_EQ(file.GetOutputOffset(), 200000u);

    struct Patch {
        uint64_t offset;
        Bytes bytes;
    };
    const Patch patches[] = {
        {100, {0xA1, 0xA2, 0xA3}},                   // on its way to the file
        {150000, {0xB1, 0xB2}},                      // still pending
        {131070, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},    // straddles the hand-over point
        {199998, {0xD1, 0xD2}},                      // the last bytes
    };
    for (const Patch& patch : patches) {
        hx::mem::MemoryAtomList list = listOf(patch.bytes);
        file.InsertContent(patch.offset, list);
        std::copy(patch.bytes.begin(), patch.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(patch.offset));
    }
    EXPECT_EQ(file.handedOver(), 131072u) << "patches hand nothing more over";
    file.Flush(true);
    EXPECT_EQ(file.handedOver(), 200000u);
    file.Close();
    EXPECT_EQ(file.lastError(), hx::NoError);
    EXPECT_EQ(fileBytes("out"), expected);
}

TEST_F(SwfStreamFile, ClosingOnTheWriterThreadItselfReturnsWithTheFileComplete)
{
    SmartPtr<flash::RecorderWorker> worker = flash::RecorderWorker::getSingleton();
    ASSERT_TRUE(worker);
    const std::string path = mFolder / "on-worker";
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(0));
    const std::function<void()> job = [path] {
        flash::SwfFileOutStream file;
        if (file.Create(path, -1) != hx::NoError)
            return;
        const Bytes block(300000, 4);
        file.AppendContent(block.data(), static_cast<uint32_t>(block.size()));
        file.Flush(false);
        hx::mem::MemoryAtomList patch = listOf({9, 9});
        file.InsertContent(10, patch);
        file.Close();
    };
    ASSERT_TRUE(worker->post(hx::delegate::makeFunctorBox(job, {}, done)).second);
    hx::threading::WaitForObjectEx(done, 60000);
    ASSERT_EQ(done->getCount(), 0) << "the close on the writer thread came back";
    Bytes expected(300000, 4);
    expected[10] = expected[11] = 9;
    EXPECT_EQ(fileBytes("on-worker"), expected);
}

TEST_F(SwfStreamFile, AFileThatCannotBeCreatedOrWrittenIsReported)
{
    flash::SwfFileOutStream missing;
    EXPECT_EQ(missing.Create(mFolder / "no/such/folder/movie.swf", -1), hx::hx_CouldNotCreateFile);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.WaitForPendingOperations(0), hx::hx_CouldNotCreateFile);

    // Written on a disk that is full past the first bytes. The bytes it lost are counted by every
    // later offset: what comes once the disk has room again is not written behind the hole.
    flash::SwfFileOutStream full;
    ASSERT_EQ(full.Create(mFolder / "full.swf", -1), hx::NoError);
    const Bytes block(300000, 3);
    {
        const test_support::FilesUpTo disk(1000);
        full.AppendContent(block.data(), static_cast<uint32_t>(block.size()));
        full.Flush(false);
        full.WaitForPendingOperations(60000);
    }
    full.AppendContent(block.data(), static_cast<uint32_t>(block.size()));
    full.Flush(false);
    full.Close();
    EXPECT_EQ(full.lastError(), hx::hx_CouldNotWriteFile);
    EXPECT_LE(fileBytes("full.swf").size(), 1000u);
}

TEST_F(SwfStreamFile, ACompressingStreamStoresWhatItWritesWhileCompressionIsOff)
{
    DrainableStream stream;
    stream.Create(4);
    const std::string text(20000, 'a');
    stream.AppendContent(text.data(), static_cast<uint32_t>(text.size()));
    const uint32_t compressed = stream.pendingBytes();
    EXPECT_LT(compressed, 1000u);
    stream.DisableCompression();
    EXPECT_EQ(stream.currentLevel(), 0);
    const uint32_t before = stream.pendingBytes();
    const std::string marker = "STORED-MARKER-BYTES";
    stream.AppendContent(marker.data(), static_cast<uint32_t>(marker.size()));
    stream.Flush(true);
    hx::mem::MemoryAtomList out;
    stream.copyPending(out);
    std::string all;
    out.peek(all);
    EXPECT_NE(all.find(marker, before), std::string::npos) << "stored bytes appear unchanged";
    stream.EnableCompression();
    EXPECT_EQ(stream.currentLevel(), 4);
}

} // namespace
