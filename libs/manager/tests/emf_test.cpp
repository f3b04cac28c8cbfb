#include "graphic/Emf.h"
#include "mem/MemoryAtomList.h"
#include "support/ByteBufferText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using hx::Emf;
using hx::mem::MemoryAtomList;
using test_support::contents;
using test_support::listOf;

namespace {

std::string bytesOf(const Emf& emf)
{
    return std::string(reinterpret_cast<const char*>(emf.bytes()), emf.length());
}

// A metafile holding `bytes`, taken from their byte form.
void fill(Emf& emf, const std::string& bytes)
{
    MemoryAtomList in;
    in.push_back_le32(static_cast<uint32_t>(bytes.size()));
    in.write(bytes);
    ASSERT_EQ(emf.deserialize(in), hx::NoError);
}

} // namespace

TEST(EmfByteForm, LengthWordThenTheBytesUnchanged)
{
    Emf emf;
    fill(emf, "\x01\x02\x03");
    MemoryAtomList out;
    emf.serialize(out);
    EXPECT_EQ(contents(out), std::string("\x03\x00\x00\x00\x01\x02\x03", 7));

    Emf again;
    ASSERT_EQ(again.deserialize(out), hx::NoError);
    EXPECT_EQ(bytesOf(again), "\x01\x02\x03");
    EXPECT_EQ(again.handle(), Emf::kDummyHandle);
    EXPECT_TRUE(out.empty());
}

TEST(EmfByteForm, AnEmptyMetafileIsALengthWordOfZero)
{
    Emf emf;
    EXPECT_EQ(emf.handle(), Emf::kNoHandle);
    MemoryAtomList out;
    emf.serialize(out);
    EXPECT_EQ(contents(out), std::string(4, '\0'));

    fill(emf, "abc");
    ASSERT_EQ(emf.deserialize(out), hx::NoError);
    EXPECT_EQ(emf.length(), 0u);
}

TEST(EmfByteForm, TakesOneFormOffTheFrontAcrossBlocks)
{
    const std::string big(20000, '\x5a'); // longer than one block of the byte buffer
    MemoryAtomList in;
    in.push_back_le32(static_cast<uint32_t>(big.size()));
    in.write(big);
    in.write(std::string("\x04\x00\x00\x00tail", 8));
    Emf emf;
    ASSERT_EQ(emf.deserialize(in), hx::NoError);
    EXPECT_EQ(bytesOf(emf), big);
    EXPECT_EQ(contents(in), std::string("\x04\x00\x00\x00tail", 8));
}

TEST(EmfByteForm, TruncatedFormsChangeNothing)
{
    const struct {
        const char* name;
        std::string form;
    } cases[] = {
        {"no bytes", ""},
        {"part of the length word", std::string("\x03\x00\x00", 3)},
        {"fewer bytes than the length", std::string("\x04\x00\x00\x00\x01\x02\x03", 7)},
        {"the largest length", std::string("\xff\xff\xff\xff\x01", 5)},
        {"a length just past 32 bits of room", std::string("\xfc\xff\xff\xff", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emf emf;
        fill(emf, "kept");
        MemoryAtomList in = listOf(c.form);
        EXPECT_EQ(emf.deserialize(in), hx::sl_DataContentError);
        EXPECT_EQ(contents(in), c.form);
        EXPECT_EQ(bytesOf(emf), "kept");
        EXPECT_EQ(emf.handle(), Emf::kDummyHandle);
    }
}

TEST(EmfFile, LoadTakesTheWholeFile)
{
    test_support::TempFolder folder;
    const std::string content("\x01\x00\x00\x00 EMF\0records", 16);
    test_support::writeFile(folder / "drawing.emf", content);
    Emf emf(folder / "drawing.emf");
    EXPECT_EQ(bytesOf(emf), content);
    EXPECT_EQ(emf.handle(), Emf::kDummyHandle);

    test_support::writeFile(folder / "empty.emf", "");
    EXPECT_EQ(emf.Load(folder / "empty.emf"), hx::NoError);
    EXPECT_EQ(emf.length(), 0u);
    EXPECT_EQ(emf.handle(), Emf::kDummyHandle);
}

TEST(EmfFile, FailedLoadsLeaveItEmpty)
{
    test_support::TempFolder folder;
    const struct {
        std::string path;
        hx::ErrorID expected;
    } cases[] = {
        {folder / "missing.emf", hx::hx_CouldNotOpenFile},
        {folder.path(), hx::sl_DataContentError}, // a folder opens but cannot be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Emf emf;
        fill(emf, "old");
        EXPECT_EQ(emf.Load(c.path), c.expected);
        EXPECT_EQ(emf.length(), 0u);
        EXPECT_EQ(emf.bytes(), nullptr);
        EXPECT_EQ(emf.handle(), Emf::kNoHandle);
    }
    EXPECT_EQ(Emf(folder / "missing.emf").length(), 0u);
}

TEST(EmfPlacement, IsAlwaysTheEmptyRectangle)
{
    Emf emf;
    fill(emf, "xyz");
    hx::RelativeRectRegion placement;
    placement.bottomRight.Set(hx::RelativeCorner::Right, 10000, 0, hx::RelativeCorner::Bottom, 10000, 0);
    EXPECT_EQ(emf.GetAbsolutePlacement({640, 480}, {64, 64}, placement, true), hx::Rect(0, 0, 0, 0));
    EXPECT_EQ(Emf().GetAbsolutePlacement({}, {}, {}, false), hx::Rect(0, 0, 0, 0));
}
