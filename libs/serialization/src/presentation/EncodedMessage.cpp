#include "presentation/EncodedMessage.h"

#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "presentation/MessageDateTime.h"
#include "time/DateTime.h"

#include <cstdint>

namespace sl {
namespace {

// Edge = origin + extent with the wrap of 32-bit arithmetic: a peer's numbers never overflow.
int32_t edge(int32_t origin, int32_t extent)
{
    return static_cast<int32_t>(static_cast<uint32_t>(origin) + static_cast<uint32_t>(extent));
}

// A peer's region out of band order is united only while this short: crossing strips unite
// into about n * n / 4 boxes, so a long list would cost memory and time without bound.
constexpr size_t kMaxUnorderedRegionRects = 256;

// Whether the rectangles come as a region lists its boxes: bands top down, each of one height,
// its boxes left to right without overlap, none empty. Such a list unites into at most as many
// boxes as it holds.
bool inBandOrder(const hx::Rectlist& rects)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        const hx::Rect& rect = rects[i];
        if (rect.left >= rect.right || rect.top >= rect.bottom)
            return false;
        if (i == 0)
            continue;
        const hx::Rect& before = rects[i - 1];
        const bool sameBand = rect.top == before.top && rect.bottom == before.bottom;
        if (sameBand ? rect.left < before.right : rect.top < before.bottom)
            return false;
    }
    return true;
}

} // namespace

void EncodedMessage::WriteSignedShort(short value) { WriteSignedInt(value); }
void EncodedMessage::WriteUnsignedShort(unsigned short value) { WriteSignedInt(value); }
void EncodedMessage::WriteUnsignedInt(unsigned int value) { WriteSignedInt(static_cast<int>(value)); }
void EncodedMessage::WriteUnsignedLong(unsigned long value) { WriteSignedLong(static_cast<long>(value)); }

void EncodedMessage::WritePoint(const hx::Point& value)
{
    beginFixedTypeNames();
    {
        WriteComplexType complex(*this, kPointTypeName);
        WriteArray array(*this, false, kIntArrayTypeName);
        WriteSignedInt(value.x);
        WriteSignedInt(value.y);
    }
    endFixedTypeNames();
}

void EncodedMessage::writeRectFields(const hx::Rect& rect)
{
    WriteSignedInt(rect.left);
    WriteSignedInt(rect.top);
    WriteUnsignedInt(static_cast<unsigned int>(rect.width()));
    WriteUnsignedInt(static_cast<unsigned int>(rect.height()));
}

void EncodedMessage::WriteRect(const hx::Rect& value)
{
    beginFixedTypeNames();
    {
        WriteComplexType complex(*this, kRectTypeName);
        WriteArray array(*this, false, kIntArrayTypeName);
        writeRectFields(value);
    }
    endFixedTypeNames();
}

void EncodedMessage::WriteRegion(const hx::Region& value)
{
    hx::Rectlist rects;
    value.GetRegionData(rects, true, true, 0);
    beginFixedTypeNames();
    {
        WriteComplexType complex(*this, kRegionTypeName);
        WriteArray array(*this, false, kIntArrayTypeName);
        for (const hx::Rect& rect : rects)
            writeRectFields(rect);
    }
    endFixedTypeNames();
}

void EncodedMessage::ReadPoint(hx::Point& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    ReadSignedInt(value.x);
    ReadSignedInt(value.y);
}

hx::Rect EncodedMessage::readRectFields()
{
    int x = 0, y = 0, w = 0, h = 0;
    ReadSignedInt(x);
    ReadSignedInt(y);
    ReadSignedInt(w);
    ReadSignedInt(h);
    return hx::Rect(x, y, edge(x, w), edge(y, h));
}

void EncodedMessage::ReadRect(hx::Rect& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    // Fields that are not read keep the target's values, like any failed read.
    int left = value.left, top = value.top, width = value.right, height = value.bottom;
    ReadSignedInt(left);
    ReadSignedInt(top);
    ReadSignedInt(width);
    ReadSignedInt(height);
    value = hx::Rect(left, top, edge(left, width), edge(top, height));
}

void EncodedMessage::ReadRegion(hx::Region& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    hx::Rectlist rects;
    for (uint32_t group = 0; group < array.elementCount / 4; ++group)
        rects.push_back(readRectFields());
    if (rects.size() > kMaxUnorderedRegionRects && !inBandOrder(rects)) {
        hx::FullLog(hx::LogError) << "a region of " << rects.size() << " rectangles out of band order is read as empty";
        value.Clear();
        return;
    }
    value.SetRectsRgn(rects);
}

void EncodedMessage::WriteDateTime(const tm& value) { writeDateTimeText(FormatMessageDateTime(value)); }

void EncodedMessage::WriteDateTime(const hx::time::DateTime& value) { writeDateTimeText(value.ToISO8601(false)); }

void EncodedMessage::ReadDateTime(tm& value)
{
    value = tm{};
    std::string text;
    if (readDateTimeText(text))
        ParseMessageDateTime(text, value);
}

void EncodedMessage::ReadDateTime(hx::time::DateTime& value)
{
    std::string text;
    if (!readDateTimeText(text))
        return;
    bool ok = false;
    value = hx::time::DateTime::FromISO8601(text, ok, true);
}

} // namespace sl
