#include "recording/flash/Amf.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace flash {

namespace {

void amfPutBigEndian64(unsigned char*& cursor, uint64_t bits)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        *cursor++ = static_cast<unsigned char>(bits >> shift);
}

uint64_t amfDoubleBits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t amfGetBigEndian(AmfReadCursor& cursor, int width)
{
    const unsigned char* p = cursor.take(static_cast<size_t>(width));
    uint64_t value = 0;
    for (int i = 0; p && i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

// A double of milliseconds as a 64-bit count, truncated toward zero; values a date cannot
// hold (not a number, beyond the range) read as 0.
int64_t amfMilliseconds(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<int64_t>(value);
}

std::string amfTakeText(AmfReadCursor& cursor, size_t length)
{
    const unsigned char* p = cursor.take(length);
    return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
}

// The longest value a list reader reads in one piece: marker, U29 and a double.
constexpr uint32_t kAmfListPeek = 13;

// Runs a cursor reader over the front of the list and consumes what it read.
template <class Read> hx::ErrorID amfReadFromList(hx::mem::MemoryAtomList& list, Read read)
{
    unsigned char front[kAmfListPeek];
    const uint32_t n = std::min(list.length(), kAmfListPeek);
    list.copy_front(front, n);
    AmfReadCursor cursor(front, n);
    read(cursor);
    if (cursor.failed)
        return hx::sl_DataContentError;
    return list.pop_front(static_cast<uint32_t>(cursor.at - front));
}

hx::ErrorID amfMoveValue(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in)
{
    AmfHeader header;
    hx::mem::MemoryAtomList rest(in);
    if (rest.pop_front(1) != hx::NoError || ReadAMF3ArrayLen(rest, header) != hx::NoError)
        return hx::sl_DataContentError;
    if (header.second)
        return in.pop_front(in.length() - rest.length());
    if (rest.length() < header.first)
        return hx::sl_DataContentError;
    rest.pop_front(out, header.first);
    in = rest;
    return hx::NoError;
}

} // namespace

const unsigned char* AmfReadCursor::take(size_t n)
{
    if (failed || n > left()) {
        failed = true;
        at = end;
        return nullptr;
    }
    const unsigned char* p = at;
    at += n;
    return p;
}

void WriteAMF3_UI29_Body(unsigned char*& cursor, uint32_t value)
{
    if (value <= 0x7F) {
        *cursor++ = static_cast<unsigned char>(value);
    } else if (value <= 0x3FFF) {
        *cursor++ = static_cast<unsigned char>(0x80 | (value >> 7));
        *cursor++ = static_cast<unsigned char>(value & 0x7F);
    } else if (value <= 0x1FFFFF) {
        *cursor++ = static_cast<unsigned char>(0x80 | (value >> 14));
        *cursor++ = static_cast<unsigned char>(0x80 | ((value >> 7) & 0x7F));
        *cursor++ = static_cast<unsigned char>(value & 0x7F);
    } else if (value <= kAmf3MaxU29) {
        *cursor++ = static_cast<unsigned char>(0x80 | (value >> 22));
        *cursor++ = static_cast<unsigned char>(0x80 | ((value >> 15) & 0x7F));
        *cursor++ = static_cast<unsigned char>(0x80 | ((value >> 8) & 0x7F));
        *cursor++ = static_cast<unsigned char>(value & 0xFF);
    }
}

void WriteAMF3Integer(unsigned char*& cursor, uint32_t value)
{
    *cursor++ = kAmf3Integer;
    WriteAMF3_UI29_Body(cursor, value);
}

void WriteAMF3String(unsigned char*& cursor, const std::string& text)
{
    *cursor++ = kAmf3String;
    WriteAMF3ArrayLen(cursor, static_cast<uint32_t>(text.size()), false);
    WriteAMFData(cursor, text.data(), static_cast<uint32_t>(text.size()));
}

void WriteAMF3ArrayLen(unsigned char*& cursor, uint32_t count, bool isReference)
{
    WriteAMF3_UI29_Body(cursor, count * 2 + (isReference ? 0 : 1));
}

void WriteFixAMF3ArrayLen(unsigned char*& cursor, uint32_t count, bool isReference)
{
    *cursor++ = static_cast<unsigned char>(0x80 | ((count >> 13) & 0x7F));
    *cursor++ = static_cast<unsigned char>(0x80 | ((count >> 6) & 0x7F));
    *cursor++ = static_cast<unsigned char>(((count & 0x3F) << 1) | (isReference ? 0 : 1));
}

void WriteAMF3Number_Body(unsigned char*& cursor, double value)
{
    amfPutBigEndian64(cursor, amfDoubleBits(value));
}

void WriteAMF3Number(unsigned char*& cursor, double value)
{
    *cursor++ = kAmf3Double;
    WriteAMF3Number_Body(cursor, value);
}

void WriteAMF3Date(unsigned char*& cursor, int64_t milliseconds)
{
    *cursor++ = kAmf3Date;
    *cursor++ = 0x01;
    WriteAMF3Number_Body(cursor, static_cast<double>(milliseconds));
}

void WriteAMF3Date(hx::mem::MemoryAtomList& list, int64_t milliseconds)
{
    unsigned char date[10];
    unsigned char* cursor = date;
    WriteAMF3Date(cursor, milliseconds);
    list.push_back(date, sizeof date);
}

void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list)
{
    WriteAMFData(cursor, list, list.length());
}

void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list, uint32_t count)
{
    count = std::min(count, list.length());
    list.pop_front(cursor, count);
    cursor += count;
}

void WriteAMFData(unsigned char*& cursor, const void* bytes, uint32_t count)
{
    if (count)
        std::memcpy(cursor, bytes, count);
    cursor += count;
}

void WriteAMF0String(unsigned char*& cursor, const std::string& text)
{
    const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
    *cursor++ = kAmf0String;
    *cursor++ = static_cast<unsigned char>(length >> 8);
    *cursor++ = static_cast<unsigned char>(length);
    WriteAMFData(cursor, text.data(), length);
}

void WriteAMF0Number(unsigned char*& cursor, double value)
{
    *cursor++ = kAmf0Number;
    WriteAMF3Number_Body(cursor, value);
}

void AppendAMF3Header(hx::mem::MemoryAtomList& list, AmfMarker marker, uint32_t length)
{
    unsigned char header[5];
    unsigned char* cursor = header;
    *cursor++ = marker;
    WriteAMF3ArrayLen(cursor, length, false);
    list.push_back(header, static_cast<uint32_t>(cursor - header));
}

uint32_t ReadAMF3_UI29_Body(AmfReadCursor& cursor)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char* p = cursor.take(1);
        if (!p)
            return 0;
        if (i == 3)
            return (value << 8) | *p;
        value = (value << 7) | (*p & 0x7F);
        if ((*p & 0x80) == 0)
            break;
    }
    return value;
}

AmfHeader ReadAMF3ArrayLen(AmfReadCursor& cursor)
{
    const uint32_t value = ReadAMF3_UI29_Body(cursor);
    return {value >> 1, (value & 1) == 0};
}

uint32_t ReadAMF3Integer(AmfReadCursor& cursor)
{
    cursor.take(1);
    return ReadAMF3_UI29_Body(cursor);
}

std::string ReadAMF3String(AmfReadCursor& cursor)
{
    cursor.take(1);
    const AmfHeader header = ReadAMF3ArrayLen(cursor);
    return header.second ? std::string() : amfTakeText(cursor, header.first);
}

void ReadAMF3String(hx::mem::MemoryAtomList& list, AmfReadCursor& cursor)
{
    ReadAMF3ByteArray(list, cursor);
}

void ReadAMF3ByteArray(hx::mem::MemoryAtomList& list, AmfReadCursor& cursor)
{
    cursor.take(1);
    const AmfHeader header = ReadAMF3ArrayLen(cursor);
    if (header.second)
        return;
    if (const unsigned char* p = cursor.take(header.first))
        list.push_back(p, header.first);
}

double ReadAMF3Number_Body(AmfReadCursor& cursor)
{
    const uint64_t bits = amfGetBigEndian(cursor, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double ReadAMF3Number(AmfReadCursor& cursor)
{
    cursor.take(1);
    return ReadAMF3Number_Body(cursor);
}

int64_t ReadAMF3Date(AmfReadCursor& cursor)
{
    cursor.take(1);
    ReadAMF3_UI29_Body(cursor);
    return amfMilliseconds(ReadAMF3Number_Body(cursor));
}

std::string ReadAMF0String(AmfReadCursor& cursor)
{
    cursor.take(1);
    const auto length = static_cast<size_t>(amfGetBigEndian(cursor, 2));
    return amfTakeText(cursor, length);
}

std::string ReadAMF0LongString(AmfReadCursor& cursor)
{
    cursor.take(1);
    const auto length = static_cast<size_t>(amfGetBigEndian(cursor, 4));
    return amfTakeText(cursor, length);
}

double ReadAMF0Number(AmfReadCursor& cursor)
{
    return ReadAMF3Number(cursor);
}

int GetAMF3Type(const hx::mem::MemoryAtomList& list)
{
    unsigned char marker = 0;
    return list.copy_front(&marker, 1) == hx::NoError ? marker : -1;
}

int ReadAMF3Type(hx::mem::MemoryAtomList& list)
{
    const int marker = GetAMF3Type(list);
    if (marker >= 0)
        list.pop_front(1);
    return marker;
}

hx::ErrorID ReadAMF3ArrayLen(hx::mem::MemoryAtomList& list, AmfHeader& header)
{
    return amfReadFromList(list, [&header](AmfReadCursor& cursor) { header = ReadAMF3ArrayLen(cursor); });
}

hx::ErrorID ReadAMF3Number(hx::mem::MemoryAtomList& list, double& value)
{
    return amfReadFromList(list, [&value](AmfReadCursor& cursor) { value = ReadAMF3Number(cursor); });
}

hx::ErrorID ReadAMF3Date(hx::mem::MemoryAtomList& list, int64_t& milliseconds)
{
    return amfReadFromList(list, [&milliseconds](AmfReadCursor& cursor) { milliseconds = ReadAMF3Date(cursor); });
}

hx::ErrorID ReadAMF3String(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in)
{
    return amfMoveValue(out, in);
}

hx::ErrorID ReadAMF3ByteArray(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in)
{
    return amfMoveValue(out, in);
}

} // namespace flash
