// The clipboard's content shapes: the read-only stream over one format's bytes, the
// format-list look-ups and summaries, and the raw byte buffer of a local clipboard.
#include "clipboard/ClipboardRawData.h"
#include "clipboard/ClipboardStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardSizeList;
using service::ClipboardStream;

hx::mem::MemoryAtomList contentBytes(const std::string& text)
{
    return hx::mem::MemoryAtomList(text.data(), static_cast<uint32_t>(text.size()));
}

std::string textIn(const hx::mem::MemoryAtomList& data)
{
    std::string text;
    data.peek(text);
    return text;
}

// Two formats, the text one twice: only the first counts.
ClipboardContentList sampleContent()
{
    return {{"air:text", contentBytes("0123456789")}, {"air:html", contentBytes("<b>")}, {"air:text", contentBytes("second")}};
}

std::string readRest(ClipboardStream& stream, uint32_t chunk)
{
    std::string text;
    hx::mem::MemoryAtomList piece;
    while (stream.read(piece, chunk) != 0) {
        text += textIn(piece);
        piece.clear();
    }
    return text;
}

} // namespace

TEST(ClipboardStream, ReadsTheFirstEntryOfItsFormatInChunksAndNothingOfAMissingOne)
{
    const ClipboardContentList source = sampleContent();
    ClipboardStream stream(source, "air:text");
    EXPECT_EQ(stream.format(), "air:text");
    EXPECT_EQ(stream.length(), 10u);
    EXPECT_FALSE(stream.isOpened());
    ASSERT_EQ(stream.open(hx::io::File::ACCESS_READ), hx::NoError);
    EXPECT_EQ(readRest(stream, 4), "0123456789") << "4 + 4 + 2 bytes, then 0 at the end";
    hx::mem::MemoryAtomList after;
    EXPECT_EQ(stream.read(after, 4), 0u);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(textIn(source.front().second), "0123456789") << "the content is shared, never consumed";

    ClipboardStream missing(source, "air:rtf");
    EXPECT_EQ(missing.format(), "");
    EXPECT_EQ(missing.length(), 0u);
    hx::mem::MemoryAtomList none;
    EXPECT_EQ(missing.read(none, 100), 0u);
}

TEST(ClipboardStream, OnlyReadAccessOpensAndCloseNeedsAnOpenStream)
{
    ClipboardStream stream(sampleContent(), "air:html");
    for (const auto mode : {hx::io::File::ACCESS_WRITE,
                            static_cast<hx::io::File::AccessMode>(hx::io::File::ACCESS_READ | hx::io::File::ACCESS_WRITE)}) {
        EXPECT_EQ(stream.open(mode), hx::hx_NotSupportedFeature);
        EXPECT_FALSE(stream.isOpened());
    }
    EXPECT_EQ(stream.close(), hx::hx_FileNotOpen);
    ASSERT_EQ(stream.open(hx::io::File::ACCESS_READ), hx::NoError);
    EXPECT_EQ(stream.seek(2, hx::io::SEEK_MODE_BEGIN), hx::NoError);
    EXPECT_EQ(stream.close(), hx::NoError);
    EXPECT_EQ(stream.open(hx::io::File::ACCESS_READ), hx::NoError);
    EXPECT_EQ(readRest(stream, 100), "<b>") << "open and close go back to the start";
    hx::mem::MemoryAtomList data = contentBytes("x");
    EXPECT_EQ(stream.write(data), 0u);
    EXPECT_EQ(stream.flush(), hx::NoError);
}

TEST(ClipboardStream, SeeksAreClampedToTheDataAndTruncateCutsAtThePosition)
{
    const struct {
        const char* what;
        int64_t offset;
        hx::io::SEEK_MODE mode;
        hx::ErrorID result;
        std::string rest;
    } cases[] = {
        {"before the start", -5, hx::io::SEEK_MODE_BEGIN, hx::NoError, "0123456789"},
        {"from the start", 3, hx::io::SEEK_MODE_BEGIN, hx::NoError, "3456789"},
        {"from the position (4)", 2, hx::io::SEEK_MODE_CURRENT, hx::NoError, "6789"},
        {"back from the position", -10, hx::io::SEEK_MODE_CURRENT, hx::NoError, "0123456789"},
        {"from the end", -3, hx::io::SEEK_MODE_END, hx::NoError, "789"},
        {"past the end", 10, hx::io::SEEK_MODE_END, hx::NoError, ""},
        {"an unknown mode keeps the position (4)", 1, static_cast<hx::io::SEEK_MODE>(3), hx::hx_WrongParameter,
         "456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClipboardStream stream(sampleContent(), "air:text");
        ASSERT_EQ(stream.seek(4, hx::io::SEEK_MODE_BEGIN), hx::NoError);
        EXPECT_EQ(stream.seek(c.offset, c.mode), c.result);
        EXPECT_EQ(readRest(stream, 3), c.rest);
    }

    ClipboardStream stream(sampleContent(), "air:text");
    ASSERT_EQ(stream.seek(6, hx::io::SEEK_MODE_BEGIN), hx::NoError);
    EXPECT_EQ(stream.truncate(), hx::NoError);
    EXPECT_EQ(stream.length(), 6u);
    ASSERT_EQ(stream.seek(0, hx::io::SEEK_MODE_BEGIN), hx::NoError);
    EXPECT_EQ(readRest(stream, 4), "012345");
    EXPECT_EQ(stream.truncate(), hx::NoError) << "nothing behind the position";
    EXPECT_EQ(stream.length(), 6u);
}

TEST(ClipboardFormatLists, LookUpsFindTheFirstEntryOfAnExactName)
{
    ClipboardContentList data = sampleContent();
    const ClipboardFormatList formats{"air:text", "air:html", "air:text"};
    ClipboardSizeList sizes{{"air:html", 3}, {"air:html", 4}};

    EXPECT_EQ(service::findFormat(data, "air:text"), data.begin());
    EXPECT_EQ(service::findFormat(formats, "air:html"), std::next(formats.begin()));
    EXPECT_EQ(service::findFormat(sizes, "air:html")->second, 3u);
    const struct {
        const char* name;
        bool inContent;
    } names[] = {{"air:text", true}, {"air:html", true}, {"AIR:TEXT", false}, {"air:text ", false}, {"", false}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(service::containsFormat(data, n.name), n.inContent);
        EXPECT_EQ(service::containsFormat(formats, n.name), n.inContent);
    }
    EXPECT_FALSE(service::containsFormat(sizes, "air:text"));

    EXPECT_TRUE(service::eraseFormat(data, "air:text"));
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(textIn(service::findFormat(data, "air:text")->second), "second") << "only the first one went";
    EXPECT_TRUE(service::eraseFormat(sizes, "air:html"));
    EXPECT_EQ(sizes, (ClipboardSizeList{{"air:html", 4}}));
    EXPECT_FALSE(service::eraseFormat(sizes, "air:url"));
}

TEST(ClipboardFormatLists, SummariesReplaceWhatTheOutputHeld)
{
    ClipboardFormatList names{"old"};
    ClipboardSizeList sizes{{"old", 1}};
    service::getDescrList(names, sampleContent());
    service::getSizeList(sizes, sampleContent());
    EXPECT_EQ(names, (ClipboardFormatList{"air:text", "air:html", "air:text"}));
    EXPECT_EQ(sizes, (ClipboardSizeList{{"air:text", 10}, {"air:html", 3}, {"air:text", 6}}));
    service::getDescrList(names, {});
    service::getSizeList(sizes, {});
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(sizes.empty());
}

TEST(ClipboardRawData, SettersAddATerminatorWhereTheyShouldAndEmptyIsNeverNull)
{
    const struct {
        const char* what;
        service::ClipboardRawData data;
        std::string bytes;
    } cases[] = {
        {"n zero bytes", service::ClipboardRawData(3), std::string(3, '\0')},
        {"a byte buffer and a terminator", service::ClipboardRawData(contentBytes("abc")), std::string("abc\0", 4)},
        {"an empty byte buffer", service::ClipboardRawData(hx::mem::MemoryAtomList()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::string(c.data.ptr(), c.data.size()), c.bytes);
        ASSERT_NE(c.data.ptr(), nullptr);
    }
    EXPECT_EQ(*service::ClipboardRawData().ptr(), '\0');

    service::ClipboardRawData data(contentBytes("abc"));
    data.set("xy", 2);
    EXPECT_EQ(std::string(data, data.size()), "xy") << "exactly the bytes, no terminator";
    data.set(std::string("hello"));
    EXPECT_EQ(std::string(data.ptr(), data.size()), std::string("hello\0", 6));
    data.set(std::string());
    EXPECT_EQ(data.size(), 6u) << "an empty text leaves the bytes";
    data.set(hx::mem::MemoryAtomList());
    EXPECT_EQ(data.size(), 0u);
    data.set("z", 1);
    data.set(nullptr, 0);
    EXPECT_EQ(data.size(), 0u);
}
