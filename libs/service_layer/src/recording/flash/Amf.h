#pragma once
// The few AMF values a recording is made of (AMF3: the 29-bit integer, strings, XML, byte
// arrays, dates, numbers; AMF0: strings and numbers). AMF values are big-endian.
//
// Writers work on a raw write cursor that they advance; the caller provides the room (at most
// 5 bytes for a header, 10 for a date). Readers work on a bounded read cursor or consume
// bytes from the front of a byte list. The data they read comes from recording files, so a
// value that would reach past the end is never read: a cursor reader then answers 0 or an
// empty value and marks the cursor failed; a list reader answers sl_DataContentError and
// leaves the list as it was.

#include "ErrorID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

enum AmfMarker : unsigned char {
    kAmf0Number = 0x00,
    kAmf0String = 0x02,
    kAmf0LongString = 0x0C,
    kAmf3Null = 0x01,
    kAmf3Integer = 0x04,
    kAmf3Double = 0x05,
    kAmf3String = 0x06,
    kAmf3Date = 0x08,
    kAmf3Xml = 0x0B,
    kAmf3ByteArray = 0x0C,
};

// The largest U29 value; lengths of inline values stay below half of it.
constexpr uint32_t kAmf3MaxU29 = (1u << 29) - 1;

// A read position in a buffer of known end.
struct AmfReadCursor {
    AmfReadCursor(const void* data, size_t length)
        : at(static_cast<const unsigned char*>(data)), end(at + length)
    {
    }
    size_t left() const { return static_cast<size_t>(end - at); }
    // The next n bytes, or none (the cursor failed) when fewer are left.
    const unsigned char* take(size_t n);

    const unsigned char* at;
    const unsigned char* end;
    bool failed = false;
};

// A value header: its length (or reference index) and whether it is a reference.
using AmfHeader = std::pair<uint32_t, bool>;

// Writers on a write cursor.
void WriteAMF3_UI29_Body(unsigned char*& cursor, uint32_t value);
void WriteAMF3Integer(unsigned char*& cursor, uint32_t value);
void WriteAMF3String(unsigned char*& cursor, const std::string& text);
void WriteAMF3ArrayLen(unsigned char*& cursor, uint32_t count, bool isReference);
// Always three bytes, so that the header can be rewritten in place once the count (below
// 2^20) is known.
void WriteFixAMF3ArrayLen(unsigned char*& cursor, uint32_t count, bool isReference);
void WriteAMF3Number_Body(unsigned char*& cursor, double value);
void WriteAMF3Number(unsigned char*& cursor, double value);
void WriteAMF3Date(unsigned char*& cursor, int64_t milliseconds);
void WriteAMF3Date(hx::mem::MemoryAtomList& list, int64_t milliseconds);
// Moves all (or the first count) bytes of the list to the cursor.
void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list);
void WriteAMFData(unsigned char*& cursor, hx::mem::MemoryAtomList& list, uint32_t count);
void WriteAMFData(unsigned char*& cursor, const void* bytes, uint32_t count);
void WriteAMF0String(unsigned char*& cursor, const std::string& text);
void WriteAMF0Number(unsigned char*& cursor, double value);

// Appends the header of a value of `length` bytes (marker and U29 of length * 2 + 1).
void AppendAMF3Header(hx::mem::MemoryAtomList& list, AmfMarker marker, uint32_t length);

// Readers on a read cursor; a marker byte is skipped without a test of its value.
uint32_t ReadAMF3_UI29_Body(AmfReadCursor& cursor);
AmfHeader ReadAMF3ArrayLen(AmfReadCursor& cursor);
uint32_t ReadAMF3Integer(AmfReadCursor& cursor);
std::string ReadAMF3String(AmfReadCursor& cursor);
void ReadAMF3String(hx::mem::MemoryAtomList& list, AmfReadCursor& cursor);
void ReadAMF3ByteArray(hx::mem::MemoryAtomList& list, AmfReadCursor& cursor);
double ReadAMF3Number_Body(AmfReadCursor& cursor);
double ReadAMF3Number(AmfReadCursor& cursor);
int64_t ReadAMF3Date(AmfReadCursor& cursor);
std::string ReadAMF0String(AmfReadCursor& cursor);
std::string ReadAMF0LongString(AmfReadCursor& cursor);
double ReadAMF0Number(AmfReadCursor& cursor);

// Readers that consume from the front of a byte list.
// The first byte without consuming it; -1 for an empty list.
int GetAMF3Type(const hx::mem::MemoryAtomList& list);
int ReadAMF3Type(hx::mem::MemoryAtomList& list);
hx::ErrorID ReadAMF3ArrayLen(hx::mem::MemoryAtomList& list, AmfHeader& header);
hx::ErrorID ReadAMF3Number(hx::mem::MemoryAtomList& list, double& value);
hx::ErrorID ReadAMF3Date(hx::mem::MemoryAtomList& list, int64_t& milliseconds);
// Marker and header from `in`, then moves the value's bytes to the end of `out`.
hx::ErrorID ReadAMF3String(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in);
hx::ErrorID ReadAMF3ByteArray(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in);

} // namespace flash
