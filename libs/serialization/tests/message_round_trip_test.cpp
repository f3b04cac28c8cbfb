// Every kind of value the visitor carries goes through both encodings, as text (and binary
// appendix) and back, and comes out unchanged.
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/MessageTestSupport.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

using sl::Message;

namespace {

// A message of each encoding, written and then carried to a fresh message for reading.
struct XmlCodec {
    static SmartPtr<Message> written() { return SmartPtr<Message>(new sl::XmlMessage); }
    static SmartPtr<Message> carried(Message& written)
    {
        SmartPtr<sl::SerialScatterGather> package = written.GetBinaryPackage();
        SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage);
        reader->Initialize(*package, SmartPtr<sl::TypeRepository>());
        return SmartPtr<Message>(reader);
    }
};

struct JsonCodec {
    static SmartPtr<Message> written() { return SmartPtr<Message>(new sl::JsonMessage); }
    static SmartPtr<Message> carried(Message& written)
    {
        SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage);
        reader->reset(static_cast<sl::JsonMessage&>(written).asCompactString());
        return SmartPtr<Message>(reader);
    }
};

hx::mem::MemoryAtomList bytes(const std::string& text) { return hx::mem::MemoryAtomList(text.data(), text.size()); }

std::string text(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

std::string pseudoRandomBytes(size_t n)
{
    std::string s(n, '\0');
    uint32_t state = 12345;
    for (char& c : s) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return s;
}

// An object with members, one of them a map of objects.
struct Inventory {
    std::string owner;
    std::map<std::string, std::vector<int>> shelves;

    void write(Message& m) const
    {
        Message::WriteComplexType complex(m, "sl:Inventory");
        m.WriteString(owner);
        Message::WriteArray map(m, true, "sl:dict[xs:string,sl:array[xs:int]]");
        for (const auto& [name, items] : shelves) {
            Message::WritePair pair(m);
            m.WriteString(name);
            Message::WriteArray array(m, false, "sl:array[xs:int]");
            for (int item : items)
                m.WriteSignedInt(item);
        }
    }

    void read(Message& m)
    {
        Message::ReadComplexType complex(m);
        m.ReadString(owner);
        Message::ReadArray map(m);
        for (uint32_t i = 0; i < map.elementCount; ++i) {
            Message::ReadPair pair(m);
            std::string name;
            m.ReadString(name);
            Message::ReadArray array(m);
            std::vector<int>& items = shelves[name];
            for (uint32_t j = 0; j < array.elementCount; ++j) {
                items.push_back(0);
                m.ReadSignedInt(items.back());
            }
        }
    }
};

const std::vector<std::string> kStrings = {"", "plain", "a#b\\c,d#quot;e\\", "Grüße <&>\"'"};

} // namespace

template <class Codec> class MessageRoundTrip : public ::testing::Test {
protected:
    test_support::ZoneScope mZone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

using Codecs = ::testing::Types<XmlCodec, JsonCodec>;
TYPED_TEST_SUITE(MessageRoundTrip, Codecs);

TYPED_TEST(MessageRoundTrip, ScalarsKeepEveryBit)
{
    SmartPtr<Message> out = TypeParam::written();
    out->WriteBool(true);
    out->WriteBool(false);
    out->WriteSignedShort(SHRT_MIN);
    out->WriteUnsignedShort(USHRT_MAX);
    out->WriteSignedInt(INT_MIN);
    out->WriteUnsignedInt(UINT_MAX);
    out->WriteUnsignedInt(0x80000000u);
    out->WriteSignedLong(LONG_MIN);
    out->WriteUnsignedLong(ULONG_MAX);
    out->WriteUnsignedLong(0x8000000000000000ul);
    out->WriteFloat(1.1f);
    out->WriteFloat(-std::numeric_limits<float>::max());
    out->WriteDouble(0.1);
    out->WriteDouble(-1e300);
    out->WriteDouble(std::numeric_limits<double>::denorm_min());

    SmartPtr<Message> in = TypeParam::carried(*out);
    bool b1 = false, b2 = true;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int u1 = 0, u2 = 0;
    long l = 0;
    unsigned long ul1 = 0, ul2 = 0;
    float f1 = 0, f2 = 0;
    double d1 = 0, d2 = 0, d3 = 0;
    in->ReadBool(b1);
    in->ReadBool(b2);
    in->ReadSignedShort(s);
    in->ReadUnsignedShort(us);
    in->ReadSignedInt(i);
    in->ReadUnsignedInt(u1);
    in->ReadUnsignedInt(u2);
    in->ReadSignedLong(l);
    in->ReadUnsignedLong(ul1);
    in->ReadUnsignedLong(ul2);
    in->ReadFloat(f1);
    in->ReadFloat(f2);
    in->ReadDouble(d1);
    in->ReadDouble(d2);
    in->ReadDouble(d3);
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    EXPECT_EQ(s, SHRT_MIN);
    EXPECT_EQ(us, USHRT_MAX);
    EXPECT_EQ(i, INT_MIN);
    EXPECT_EQ(u1, UINT_MAX);
    EXPECT_EQ(u2, 0x80000000u);
    EXPECT_EQ(l, LONG_MIN);
    EXPECT_EQ(ul1, ULONG_MAX);
    EXPECT_EQ(ul2, 0x8000000000000000ul);
    EXPECT_EQ(f1, 1.1f);
    EXPECT_EQ(f2, -std::numeric_limits<float>::max());
    EXPECT_EQ(d1, 0.1);
    EXPECT_EQ(d2, -1e300);
    EXPECT_EQ(d3, std::numeric_limits<double>::denorm_min());
}

TYPED_TEST(MessageRoundTrip, TextsPlainAndInCompactArrays)
{
    SmartPtr<Message> out = TypeParam::written();
    for (const std::string& s : kStrings)
        out->WriteString(s);
    {
        Message::WriteArray array(*out, false, "sl:array[xs:string]");
        for (const std::string& s : kStrings)
            out->WriteString(s);
    }
    SmartPtr<Message> in = TypeParam::carried(*out);
    for (const std::string& expected : kStrings) {
        std::string s = "unchanged";
        in->ReadString(s);
        EXPECT_EQ(s, expected);
    }
    Message::ReadArray array(*in);
    ASSERT_EQ(array.elementCount, kStrings.size());
    for (const std::string& expected : kStrings) {
        std::string s = "unchanged";
        in->ReadString(s);
        EXPECT_EQ(s, expected);
    }
}

TYPED_TEST(MessageRoundTrip, BinaryValuesInWritingOrder)
{
    const std::vector<std::string> values = {"", "abc", pseudoRandomBytes(20000), std::string(100000, 'x')};
    SmartPtr<Message> out = TypeParam::written();
    for (const std::string& value : values)
        out->WriteBinary(bytes(value));
    SmartPtr<Message> in = TypeParam::carried(*out);
    for (const std::string& expected : values) {
        hx::mem::MemoryAtomList value;
        in->ReadBinary(value);
        EXPECT_EQ(value.length(), expected.size());
        EXPECT_TRUE(text(value) == expected);
    }
}

TYPED_TEST(MessageRoundTrip, GeometryValues)
{
    hx::Region region;
    region.AddRect(hx::Rect(0, 0, 10, 10));
    region.AddRect(hx::Rect(20, 5, 30, 40));
    SmartPtr<Message> out = TypeParam::written();
    out->WritePoint(hx::Point(-3, 4));
    out->WriteRect(hx::Rect(-5, 6, 100, 200));
    out->WriteRect(hx::Rect(10, 10, 5, 20));
    out->WriteRegion(region);
    out->WriteRegion(hx::Region());

    SmartPtr<Message> in = TypeParam::carried(*out);
    hx::Point point;
    hx::Rect rect, empty;
    hx::Region regionBack, emptyBack(hx::Rect(1, 1, 2, 2));
    in->ReadPoint(point);
    in->ReadRect(rect);
    in->ReadRect(empty);
    in->ReadRegion(regionBack);
    in->ReadRegion(emptyBack);
    EXPECT_EQ(point, hx::Point(-3, 4));
    EXPECT_EQ(rect, hx::Rect(-5, 6, 100, 200));
    // An empty rectangle carries width and height 0.
    EXPECT_EQ(empty, hx::Rect(10, 10, 10, 10));
    EXPECT_TRUE(regionBack.equals(region));
    EXPECT_TRUE(emptyBack.IsEmpty());
}

namespace {

// Rectangles in the region form, in the order given, as no region of ours writes them.
void writeRects(Message& m, const hx::Rectlist& rects)
{
    Message::WriteComplexType complex(m, "sl:Region");
    Message::WriteArray array(m, false, "sl:array[xs:int]");
    for (const hx::Rect& rect : rects) {
        m.WriteSignedInt(rect.left);
        m.WriteSignedInt(rect.top);
        m.WriteSignedInt(rect.right - rect.left);
        m.WriteSignedInt(rect.bottom - rect.top);
    }
}

} // namespace

// A peer's region in band order reads whole however long; one out of that order unites only
// while short (up to 256 rectangles), since crossing strips unite into about n * n / 4 boxes,
// also when sorted by their tops, on one top or one bottom, or with empty ones between.
TYPED_TEST(MessageRoundTrip, RegionsOutOfBandOrderUniteOnlyWhileShort)
{
    hx::Region checkerboard;
    for (int row = 0; row < 30; ++row)
        for (int column = row % 2; column < 30; column += 2)
            checkerboard.AddRect(hx::Rect(column * 10, row * 10, column * 10 + 10, row * 10 + 10));
    hx::Rectlist crossing, columns, rows, oneTop, oneBottom, betweenEmpty;
    for (int i = 0; i < 150; ++i) {
        columns.push_back(hx::Rect(2 * i, 0, 2 * i + 1, 300));
        rows.push_back(hx::Rect(0, 2 * i, 300, 2 * i + 1));
        crossing.insert(crossing.end(), {columns.back(), rows.back()});
        // Upside down: its top no higher than the bottom of the strip before it, its bottom no
        // lower than the top of the next.
        const hx::Rect empty(0, 300, 1, 0);
        betweenEmpty.insert(betweenEmpty.end(), {columns.back(), empty, rows.back(), empty});
        oneTop.insert(oneTop.end(),
                      {hx::Rect(4 * i, 0, 4 * i + 1, 300 - 2 * i), hx::Rect(4 * i + 2, 0, 4 * i + 3, 299 - 2 * i)});
        oneBottom.insert(oneBottom.end(),
                         {hx::Rect(4 * i, 2 * i, 4 * i + 1, 300), hx::Rect(4 * i + 2, 2 * i + 1, 4 * i + 3, 300)});
    }
    hx::Rectlist byTops = columns;
    byTops.insert(byTops.end(), rows.begin(), rows.end());
    const hx::Rectlist longest(crossing.begin(), crossing.begin() + 256);
    const struct {
        const char* what;
        hx::Rectlist rects;
        bool whole;
    } peerLists[] = {
        {"crossing strips", crossing, false},
        {"crossing strips sorted by their tops", byTops, false},
        {"strips on one top with other bottoms", oneTop, false},
        {"strips on one bottom with other tops", oneBottom, false},
        {"crossing strips between empty ones", betweenEmpty, false},
        {"256 crossing strips", longest, true},
        {"overlapping", {hx::Rect(0, 0, 10, 10), hx::Rect(5, 5, 20, 20), hx::Rect(2, 2, 4, 4)}, true},
    };
    SmartPtr<Message> out = TypeParam::written();
    out->WriteRegion(checkerboard);
    for (const auto& list : peerLists)
        writeRects(*out, list.rects);

    SmartPtr<Message> in = TypeParam::carried(*out);
    hx::Region checkerboardBack;
    in->ReadRegion(checkerboardBack);
    hx::Rectlist boxes;
    checkerboard.GetRegionData(boxes, true, true, 0);
    EXPECT_GT(boxes.size(), 256u);
    EXPECT_TRUE(checkerboardBack.equals(checkerboard));
    for (const auto& list : peerLists) {
        hx::Region back(hx::Rect(1, 1, 2, 2));
        in->ReadRegion(back);
        EXPECT_TRUE(list.whole ? back.equals(hx::Region(list.rects)) : back.IsEmpty()) << list.what;
    }
}

TYPED_TEST(MessageRoundTrip, DateTimesWithZone)
{
    tm winter{};
    winter.tm_year = 126;
    winter.tm_mon = 11;
    winter.tm_mday = 12;
    winter.tm_hour = 9;
    winter.tm_min = 5;
    winter.tm_sec = 3;
    tm summer = winter;
    summer.tm_mon = 6;
    hx::time::DateTime moment;
    moment.seconds = 1781000000;

    SmartPtr<Message> out = TypeParam::written();
    out->WriteDateTime(winter);
    out->WriteDateTime(summer);
    out->WriteDateTime(moment);
    SmartPtr<Message> in = TypeParam::carried(*out);
    for (const tm* expected : {&winter, &summer}) {
        tm back{};
        in->ReadDateTime(back);
        EXPECT_EQ(back.tm_year, expected->tm_year);
        EXPECT_EQ(back.tm_mon, expected->tm_mon);
        EXPECT_EQ(back.tm_mday, expected->tm_mday);
        EXPECT_EQ(back.tm_hour, expected->tm_hour);
        EXPECT_EQ(back.tm_min, expected->tm_min);
        EXPECT_EQ(back.tm_sec, expected->tm_sec);
    }
    hx::time::DateTime momentBack;
    in->ReadDateTime(momentBack);
    EXPECT_EQ(momentBack.seconds, moment.seconds);
}

TYPED_TEST(MessageRoundTrip, NestedObjectsAndContainers)
{
    Inventory inventory{"ann", {{"k1", {1, 2, 3}}, {"k2", {}}, {"k3", {7}}}};
    SmartPtr<Message> out = TypeParam::written();
    inventory.write(*out);
    {
        Message::WriteArray objects(*out, true, "sl:array[sl:Inventory]");
        inventory.write(*out);
        inventory.write(*out);
    }
    out->WriteSignedInt(99);

    SmartPtr<Message> in = TypeParam::carried(*out);
    Inventory back;
    back.read(*in);
    EXPECT_EQ(back.owner, inventory.owner);
    EXPECT_EQ(back.shelves, inventory.shelves);
    {
        Message::ReadArray objects(*in);
        ASSERT_EQ(objects.elementCount, 2u);
        for (uint32_t i = 0; i < objects.elementCount; ++i) {
            Inventory element;
            element.read(*in);
            EXPECT_EQ(element.shelves, inventory.shelves);
        }
    }
    int last = 0;
    in->ReadSignedInt(last);
    EXPECT_EQ(last, 99);
}

TYPED_TEST(MessageRoundTrip, ObjectValueAfterAbsentReference)
{
    SmartPtr<Message> out = TypeParam::written();
    Inventory{"bob", {{"a", {1}}}}.write(*out);
    SmartPtr<Message> in = TypeParam::carried(*out);
    {
        Message::TryReadReference reference(*in);
        EXPECT_EQ(reference.objectName, "");
    }
    Inventory back;
    back.read(*in);
    EXPECT_EQ(back.owner, "bob");
}
