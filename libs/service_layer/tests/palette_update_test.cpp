/*
 * Checks that a palette update, made of table colours, tile colours and merged-index moves,
 * survives its compact byte form and the JSON and XML messages that carry it. The byte tests call
 * serialize and deserialize on an atom list directly and pin both the exact bytes and how much of
 * the list is consumed. Malformed input must leave the update empty and the list unchanged, and a
 * writer must refuse content the form can't hold. In messages the same bytes travel through the
 * one reflected property, mAdapter, so a bad form there also ends as an empty update.
 */
#include "bitmap_compression/PaletteUpdate.h"

#include "ClassVersion.h"
#include "presentation/JsonMessage.h"
#include "presentation/ZozXmlValue.h"
#include "support/ByteLists.h"
#include "support/JsonRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using service::bmp_processing::PaletteUpdate;

namespace {

using test_support::Bytes;
using test_support::bytesOf;
using test_support::listOf;
using test_support::throughJson;

// Compares the three content parts and leaves out mAdapter, which only carries their byte form.
void expectSameContent(const PaletteUpdate& a, const PaletteUpdate& b)
{
    EXPECT_EQ(a.mTableColors, b.mTableColors);
    EXPECT_EQ(a.mTileColors, b.mTileColors);
    EXPECT_EQ(a.mMoves, b.mMoves);
}

// An update that uses every part, so that a refused read shows whether anything was kept.
PaletteUpdate fullUpdate()
{
    PaletteUpdate update;
    update.mTableColors = {{0, 0x010203}, {254, 0xfffefd}};
    update.mTileColors = {{3, 0x112233}, {4, 0x445566}, {5, 0x778899}, {9, 0xaabbcc}};
    update.mMoves = {{7, 2}, {254, 0}};
    return update;
}

// An update together with the exact bytes it must produce, used in both directions.
struct FormCase {
    const char* what;
    PaletteUpdate update;
    Bytes bytes;
};

} // namespace

TEST(PaletteUpdate, WritesTheByteFormAndReadsItBack)
{
    PaletteUpdate secondMap;
    secondMap.mTileColors = {{3, 0x00112233}, {4, 0x00445566}, {5, 0x00778899}, {9, 0x00aabbcc}};
    PaletteUpdate move;
    move.mMoves = {{7, 2}};
    PaletteUpdate indexZero;
    indexZero.mTableColors = {{0, 0xff55ff}};
    PaletteUpdate wrappedStep;
    wrappedStep.mTableColors = {{1, 0x01}, {200, 0x02}};
    wrappedStep.mTileColors = {{254, 0x03}};

    // The form is: table count, one index step per entry, four-byte colours with the lowest byte
    // first; tile count, run count, (step, repeat) pairs, colours; move count, (from, to) pairs.
    // Steps add up from 0. Tile indices 3, 4, 5, 9 have steps 3, 1, 1, 4 and so the runs (3, 1),
    // (1, 2), (4, 1). The run count is written even without tile colours, which is why an empty
    // update takes four bytes.
    const FormCase cases[] = {
        {"empty", PaletteUpdate(), {0x00, 0x00, 0x00, 0x00}},
        {"four second-map entries in three runs",
         secondMap,
         {0x00, 0x04, 0x03, 0x03, 0x01, 0x01, 0x02, 0x04, 0x01, 0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x00, 0x99,
          0x88, 0x77, 0x00, 0xcc, 0xbb, 0xaa, 0x00, 0x00}},
        {"one move", move, {0x00, 0x00, 0x00, 0x01, 0x07, 0x02}},
        {"index 0 has step 0", indexZero, {0x01, 0x00, 0xff, 0x55, 0xff, 0x00, 0x00, 0x00, 0x00}},
        {"steps of 199 and 254",
         wrappedStep,
         {0x02, 0x01, 0xc7, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0xfe, 0x01, 0x03, 0x00, 0x00,
          0x00, 0x00}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        hx::mem::MemoryAtomList list;
        ASSERT_EQ(c.update.serialize(list), hx::NoError);
        EXPECT_EQ(bytesOf(list), c.bytes);

        // The target starts full, so the comparison fails if reading adds to the old content
        // instead of replacing it.
        PaletteUpdate read = fullUpdate();
        list.push_back("tail", 4);
        ASSERT_EQ(read.deserialize(list), hx::NoError);
        expectSameContent(read, c.update);
        EXPECT_EQ(bytesOf(list), Bytes({'t', 'a', 'i', 'l'})) << "exactly the form is taken from the front";
    }
}

TEST(PaletteUpdate, ARepeatedIndexKeepsItsLastColour)
{
    // steps 5, 0: index 5 twice in the table part; one run (1, 2) of two entries 1, 2 in the second
    const Bytes form = {0x02, 0x05, 0x00, 0x01, 0, 0, 0, 0x02, 0, 0, 0,
                        0x02, 0x01, 0x01, 0x02, 0x0a, 0, 0, 0, 0x0b, 0, 0, 0, 0x00};
    // A step of 0 after the first entry names the same index again. The reader accepts this, and
    // colour 0x02 replaces 0x01.
    hx::mem::MemoryAtomList list = listOf(form);
    PaletteUpdate read;
    ASSERT_EQ(read.deserialize(list), hx::NoError);
    EXPECT_EQ(read.mTableColors, (PaletteUpdate::ColorMap{{5, 0x02}}));
    EXPECT_EQ(read.mTileColors, (PaletteUpdate::ColorMap{{1, 0x0a}, {2, 0x0b}}));
    EXPECT_TRUE(list.empty());
}

// A peer's update is taken whole or not at all: nothing of a refused one reaches the members,
// and the list keeps its bytes.
TEST(PaletteUpdate, RefusesIndicesOutsideThePaletteAndCountsBeyondTheBytes)
{
    // Valid indices end at 254, although a byte could hold 255; the second case gets there by
    // adding steps, 254 + 1. In the wrapping case the runs cover 255 + 2 = 257 entries, whose low
    // byte is 1, the announced count, so the total has to be summed in more than eight bits.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"table index 255", {0x01, 0xff, 1, 2, 3, 4, 0x00, 0x00, 0x00}},
        {"table index 255 reached by a second step", {0x02, 0xfe, 0x01, 1, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x00, 0x00}},
        {"second-map index 255", {0x00, 0x01, 0x01, 0xff, 0x01, 1, 2, 3, 4, 0x00}},
        {"merged index 255", {0x00, 0x00, 0x00, 0x01, 0xff, 0x02}},
        {"keeping index 255", {0x00, 0x00, 0x00, 0x02, 0x07, 0x02, 0x03, 0xff}},
        {"runs covering more entries than announced", {0x00, 0x01, 0x01, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}},
        {"runs covering fewer entries than announced", {0x00, 0x02, 0x01, 0x01, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}},
        {"runs whose counts wrap past 255", {0x00, 0x01, 0x02, 0x01, 0xff, 0x01, 0x02, 1, 2, 3, 4, 0x00}},
        {"255 moves announced, one present", {0x00, 0x00, 0x00, 0xff, 0x07, 0x02}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hx::mem::MemoryAtomList list = listOf(c.bytes);
        PaletteUpdate read = fullUpdate();
        EXPECT_EQ(read.deserialize(list), hx::hx_WrongFormat);
        // A refusal also drops what the update held before the call.
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(bytesOf(list), c.bytes);
    }

    // every form cut short anywhere
    hx::mem::MemoryAtomList whole;
    ASSERT_EQ(fullUpdate().serialize(whole), hx::NoError);
    const Bytes form = bytesOf(whole);
    // The full form has 11 + 24 + 5 = 40 bytes, so lengths 0 to 39 are tried. Each cut falls
    // inside a part or before a required count, and none may pass as a shorter valid update.
    for (size_t length = 0; length < form.size(); ++length) {
        hx::mem::MemoryAtomList list = listOf(Bytes(form.begin(), form.begin() + length));
        PaletteUpdate read = fullUpdate();
        EXPECT_EQ(read.deserialize(list), hx::hx_WrongFormat) << "cut at " << length;
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(list.length(), length);
    }
}

TEST(PaletteUpdate, AWriterRefusesWhatTheByteFormCannotCarry)
{
    PaletteUpdate tableIndex;
    tableIndex.mTableColors = {{255, 1}};
    // Each update breaks one limit: 255 fits a byte but lies outside the palette, 256 doesn't fit
    // a byte at all, and 256 moves exceed the one-byte count. In the tile map the valid index 3
    // comes first, so the empty list also shows that nothing is left half written.
    PaletteUpdate tileIndex;
    tileIndex.mTileColors = {{3, 1}, {256, 2}};
    PaletteUpdate moveIndex;
    moveIndex.mMoves = {{1, 255}};
    PaletteUpdate manyMoves;
    manyMoves.mMoves.assign(256, {1, 2});
    for (const PaletteUpdate* update : {&tableIndex, &tileIndex, &moveIndex, &manyMoves}) {
        hx::mem::MemoryAtomList list;
        EXPECT_EQ(update->serialize(list), hx::hx_WrongFormat);
        EXPECT_TRUE(list.empty());
    }

    // the largest update the palette allows: every index in both maps, 255 moves
    PaletteUpdate largest;
    for (uint32_t index = 0; index < PaletteUpdate::kPaletteEntries; ++index) {
        largest.mTableColors[index] = index * 0x010101;
        // The inverted index sets the top byte too, so this also shows that all four bytes of a
        // colour come back.
        largest.mTileColors[index] = ~index;
    }
    largest.mMoves.assign(255, {254, 0});
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(largest.serialize(list), hx::NoError);
    PaletteUpdate read;
    ASSERT_EQ(read.deserialize(list), hx::NoError);
    expectSameContent(read, largest);
}

TEST(PaletteUpdate, TravelsInMessagesAsItsByteForm)
{
    const PaletteUpdate sent = fullUpdate();

    PaletteUpdate fromJson;
    // Old content that must be gone after reading.
    fromJson.mMoves = {{1, 1}};
    throughJson([&](sl::Message& message) { sent.serialize(message); }, fromJson);
    expectSameContent(fromJson, sent);

    const SmartPtr<sl::SerialScatterGather> package = sl::asZozXml(sent);
    std::string text;
    package->textPart().peek(text);
    std::string binary;
    package->binaryPart().peek(binary);
    PaletteUpdate fromXml;
    // The binary part is passed with its length because the form contains zero bytes; the text
    // part ends at its terminator.
    ASSERT_TRUE(sl::asNative(fromXml, text.c_str(), binary.data(), static_cast<unsigned>(binary.size()),
                             SmartPtr<sl::TypeRepository>()));
    expectSameContent(fromXml, sent);
}

TEST(PaletteUpdate, AMessageWithABadFormGivesAnEmptyUpdate)
{
    PaletteUpdate bad;
    // One move whose source is index 255, which the reader must refuse.
    bad.mAdapter = listOf({0x00, 0x00, 0x00, 0x01, 0xff, 0x02});
    // the adapter is written as it stands: IProperty's own writer, without the byte form
    PaletteUpdate read = fullUpdate();
    throughJson([&](sl::Message& message) { bad.IProperty::serialize(message); }, read);
    EXPECT_TRUE(read.empty());

    // a writer with an index outside the palette sends an empty form, which the peer refuses
    PaletteUpdate impossible;
    // An empty form means no bytes at all. That differs from a valid empty update, which is four
    // zero bytes and would be accepted.
    impossible.mTableColors = {{255, 1}};
    PaletteUpdate readImpossible = fullUpdate();
    throughJson([&](sl::Message& message) { impossible.serialize(message); }, readImpossible);
    EXPECT_TRUE(readImpossible.empty());
}

TEST(PaletteUpdate, ReflectionRecord)
{
    const sl::TypeInfo* record = PaletteUpdate::getStaticTypeInfo();
    EXPECT_EQ(record->GetBaseClass(), sl::IProperty::getStaticTypeInfo());
    ASSERT_NE(record->GetClassVersion(), nullptr);
    EXPECT_EQ(record->GetClassVersion()->version(), (sl::ClassVersion::Numbers{1, 29, 0, 0}));
    EXPECT_EQ(record->GetClassVersion()->type(), sl::ClassVersion::ReflectedClass);
    EXPECT_EQ(record->GetTypeName(), "PaletteUpdate");
    // The colour maps and the moves are not reflected themselves; they reach a message only as the
    // bytes in mAdapter.
    ASSERT_EQ(record->GetProperties().size(), 1u);
    EXPECT_EQ(record->GetProperties()[0]->GetName(), "mAdapter");
    EXPECT_STREQ(record->GetProperties()[0]->GetType()->GetXmlName_c_str(), "sl:byteArray");

    SmartPtr<sl::ISerializable> made(PaletteUpdate::CreateClass_("update", sl::IS_UNINITIALIZED, false, 0, 0));
    // The factory's result is held through the general interface, so the cast proves that it built
    // the right class.
    auto* update = dynamic_cast<PaletteUpdate*>(made.get());
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->empty());
}
