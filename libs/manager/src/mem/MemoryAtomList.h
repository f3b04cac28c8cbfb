#pragma once
// The byte buffer of the whole system: a chain of descriptors (MemoryAtom), each naming a
// stretch of bytes inside a reference-counted block of 8140 payload bytes.
//
// Bytes are written once, when they enter a list: moving bytes between lists, splitting and
// taking shared copies only rearrange or duplicate descriptors. Every thread appends into a
// block of its own (its current block), so appending takes no lock, and consecutive appends
// to one list grow one descriptor. A thread's current block is kept in a thread_local slot;
// a thread that ends lets go of it (the bytes live on while lists name them).
//
// Sharing:
// - the copy constructor, peek and peek_front make new descriptors over the same bytes;
//   source and copy can then be appended to and consumed independently;
// - assignment makes the target name the source's own chain (first, last and length are
//   taken over, the descriptors are shared). Components rely on this to hand a list over
//   cheaply; until one of the two is reassigned or emptied, neither may be changed while the
//   other is still read;
// - iterator writes overwrite bytes in place, visible to every list naming them.
//
// Every operation that takes bytes from a list checks that they exist first and answers
// sl_DataContentError, changing nothing, when they do not: lengths read from peers and files
// never lead to a read beyond the end.

#include "ErrorID.h"
#include "mem/CachingAllocator.h"
#include "smart_ptr/SmartPtr.h"

#include <sys/uio.h>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct z_stream_s;

namespace hx {
class Crc16;
class Crc32;
} // namespace hx

namespace hx::mem {

constexpr uint32_t kBlockPayload = 8140;

template <uint32_t Size>
class VirtualMemoryBlock : public smart_ptr::Obj, public CachingAllocator<VirtualMemoryBlock<Size>, 4, 32700> {
public:
    VirtualMemoryBlock() {} // leaves the payload uninitialised
    // Starts on a cache line, whatever the pool's slot alignment: copies in and out of
    // blocks then store whole lines.
    unsigned char* payload()
    {
        const auto start = reinterpret_cast<uintptr_t>(mStorage);
        return mStorage + ((kLine - start % kLine) % kLine);
    }
    static constexpr uint32_t kCapacity = Size;

private:
    static constexpr uintptr_t kLine = 64;
    unsigned char mStorage[Size + kLine - 1];
};

using MemoryBlock = VirtualMemoryBlock<kBlockPayload>;

class MemoryAtom : public smart_ptr::Obj, public CachingAllocator<MemoryAtom, 2, 16350> {
public:
    // Names the whole payload of a fresh block.
    MemoryAtom();
    // Names `length` bytes at `data` inside `block`; names nothing without a block.
    MemoryAtom(const SmartPtr<MemoryBlock>& block, unsigned char* data, uint32_t length);
    // Releases the uniquely owned part of the chain behind it without recursion.
    ~MemoryAtom() override;

    // Either no block, no data and no length, or the bytes lie inside the block's payload.
    bool CheckIntegrity() const;

    SmartPtr<MemoryAtom> right; // owns the next descriptor
    MemoryAtom* left = nullptr;
    unsigned char* data = nullptr;
    uint32_t length = 0;
    SmartPtr<MemoryBlock> block;
};

// "addr: 0x<data> (base: 0x<payload> + offset: <n>), len: <length>"
std::ostream& operator<<(std::ostream& out, const MemoryAtom& atom);

class MemoryAtomList {
public:
    class iterator;

    // Output cap of in-place inflation unless the caller gives its own.
    static constexpr uint32_t kDefaultInflateLimit = 64u << 20;

    MemoryAtomList();
    // n reserved bytes of undefined contents.
    explicit MemoryAtomList(uint32_t n);
    MemoryAtomList(const void* p, uint32_t n);
    // Shared copy: new descriptors over the same bytes.
    MemoryAtomList(const MemoryAtomList& other);
    // Takes the chain; `other` is left empty and usable.
    MemoryAtomList(MemoryAtomList&& other);
    // Aliasing: this list names the other's chain (see the class comment).
    MemoryAtomList& operator=(const MemoryAtomList& other);
    ~MemoryAtomList() = default;

    uint32_t length() const { return mLength; }
    bool empty() const { return mLength == 0; }
    void clear();

    // Appending copies the bytes once; a null p does nothing.
    void push_back(const void* p, uint32_t n)
    {
        if (p)
            addBytes(static_cast<const unsigned char*>(p), n, false);
    }
    void push_back(uint32_t n) { addBytes(nullptr, n, false); }
    // Moves all of other's descriptors here; other is left empty.
    void push_back(MemoryAtomList& other);
    void push_front(const void* p, uint32_t n)
    {
        if (p)
            addBytes(static_cast<const unsigned char*>(p), n, true);
    }
    void push_front(uint32_t n) { addBytes(nullptr, n, true); }
    void push_front(MemoryAtomList& other);
    // The bytes of s without length or terminator.
    void write(const std::string& s);
    // A 32-bit little-endian length, then the bytes.
    MemoryAtomList& operator<<(const std::string& s);

    // Moves the first (last) n bytes to the end of `to`.
    ErrorID pop_front(MemoryAtomList& to, uint32_t n);
    ErrorID pop_back(MemoryAtomList& to, uint32_t n);
    ErrorID pop_front(void* out, uint32_t n);
    ErrorID pop_back(void* out, uint32_t n);
    ErrorID pop_front(uint32_t n);
    ErrorID pop_back(uint32_t n);
    // Empties s, then as append().
    ErrorID read(std::string& s, uint32_t n);
    // Moves n bytes from the front to the end of s, zero bytes included.
    ErrorID append(std::string& s, uint32_t n);
    // A 32-bit little-endian length and that many bytes; s becomes exactly those bytes.
    ErrorID operator>>(std::string& s);
    // 32-bit little-endian numbers at the ends.
    void push_back_le32(uint32_t value);
    ErrorID pop_front_le32(uint32_t& value);
    ErrorID peek_front_le32(uint32_t& value) const;
    // The 32-bit length prefix at the front, when the bytes it claims follow it.
    ErrorID peek_front_prefixed_length(uint32_t& n) const;

    void peek(MemoryAtomList& to) const;
    ErrorID peek_front(MemoryAtomList& to, uint32_t n) const;
    void peek(std::string& s) const;
    // Byte copies, made in the calling thread's blocks.
    void copy(MemoryAtomList& to) const;
    void copy(void* out) const;
    // The bytes from `from` up to `until` (which must not lie before it).
    void copy(MemoryAtomList& to, const iterator& from, const iterator& until) const;
    ErrorID copy_front(void* out, uint32_t n) const;
    ErrorID copy_back(void* out, uint32_t n) const;
    // One (address, length) entry per non-empty descriptor, at most max (-1: all); answers the
    // number of entries and of the bytes they cover.
    std::pair<int, uint32_t> get_data_segments(std::vector<iovec>& v, int max) const;
    // memcmp's answer at the first difference (its offset through firstDifference); when one
    // list runs out, -1 when a is the longer, +1 when it is the shorter, 0 when equal.
    static int compare(const MemoryAtomList& a, const MemoryAtomList& b, uint32_t* firstDifference);
    // n bytes from `at` against a buffer: 0 when equal, memcmp's answer and the index of the
    // first differing byte, or 1 and the count of equal bytes when the list ends first; for
    // n = 0, -1 when the position names no descriptor.
    static int compare(const iterator& at, const void* buffer, uint32_t n, uint32_t* firstDifference);

    void crc16(Crc16& crc) const;
    void crc32(Crc32& crc) const;
    uint16_t crc16() const;
    uint32_t crc32() const;
    // Base64 with lines of 72 characters; an empty input appends nothing.
    static void base64(MemoryAtomList& out, const MemoryAtomList& in);
    static void unbase64(MemoryAtomList& out, const MemoryAtomList& in);
    void base64();
    void unbase64();

    // Appends the deflate output of n bytes; with finish, flushes with `flush` afterwards.
    ErrorID compress(z_stream_s* z, const void* p, uint32_t n, bool finish, int flush);
    ErrorID compress(z_stream_s* z, const MemoryAtomList& in, bool finish, int flush);
    // Replaces the contents by their deflate output, the last segment flushed with `flush`;
    // an empty list stays empty.
    ErrorID compress(z_stream_s* z, int flush);
    // Inflates from the front into out (z->avail_out tells the space left), removing the
    // input consumed; a zlib error leaves the list as it was.
    ErrorID decompress(z_stream_s* z, void* out, uint32_t capacity, bool finish);
    // Replaces the contents by their inflate output. A zlib error (dl_CompressionError) or
    // output beyond `limit` (sl_DataContentError) leaves the list as it was; input left over
    // behind the stream answers sl_DataContentError with the inflated bytes in the list.
    // `length`, the expected size, is informational only.
    ErrorID decompress(z_stream_s* z, int length, uint32_t limit = kDefaultInflateLimit);

    iterator begin() const;
    iterator end() const;

    // Tests the chain's links, its descriptors and the length sum.
    bool check_integrity() const;

    // The calling thread's allocation descriptor: it names the free rest of its current block.
    static MemoryAtom& GetMemoryAtomAllocator();

private:
    friend std::ostream& operator<<(std::ostream& out, const std::pair<const MemoryAtomList&, unsigned>& dump);

    // Copies n bytes in (reserves them for a null src) at the front or the back.
    void addBytes(const unsigned char* src, uint32_t n, bool atFront);
    void putBack(MemoryAtom& allocator, const unsigned char* src, uint32_t k);
    void putFront(MemoryAtom& allocator, const unsigned char* src, uint32_t k);
    void appendAtom(SmartPtr<MemoryAtom> atom);
    void prependAtom(SmartPtr<MemoryAtom> atom);
    void appendChain(SmartPtr<MemoryAtom> head, MemoryAtom* tail, uint32_t n);
    bool holdsOnlyAnEmptyDescriptor() const;
    // The position n bytes before the end; 0 < n <= length.
    iterator positionBeforeEnd(uint32_t n) const;
    // Settles a drop of none, all or too many bytes; nothing when the chain must be cut.
    std::optional<ErrorID> dropWithoutCut(uint32_t n);
    // Gives the calling thread a fresh current block; the rest of the old one stays unused.
    static MemoryAtom& renewAllocator();

    SmartPtr<MemoryAtom> mFirst;
    MemoryAtom* mLast = nullptr;
    uint32_t mLength = 0;
};

// A position in a list: a descriptor and an offset in it. A position never rests at the end
// of a descriptor that has a right neighbour. Moves and writes never extend a list.
class MemoryAtomList::iterator {
public:
    iterator() = default;
    iterator(MemoryAtom* atom, uint32_t offset);

    MemoryAtom* atom() const { return mAtom; }
    uint32_t offset() const { return mOffset; }
    // Bytes from here to the end of the chain.
    uint32_t remaining() const;

    // Moves by n bytes; stops at the end (start) of the chain.
    iterator& operator+=(uint32_t n);
    iterator& operator-=(uint32_t n);
    // Overwrite bytes in place and move past them; sl_DataContentError, writing nothing,
    // when fewer bytes follow.
    ErrorID write(const void* p, uint32_t n);
    ErrorID write(const MemoryAtomList& list);
    ErrorID fill(unsigned char value, uint32_t n);
    // Copies target.second bytes to target.first and moves past them.
    ErrorID operator>>(std::pair<void*, uint32_t> target);

    friend bool operator==(const iterator& a, const iterator& b)
    {
        return a.mAtom == b.mAtom && a.mOffset == b.mOffset;
    }
    friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

private:
    void settle();

    MemoryAtom* mAtom = nullptr;
    uint32_t mOffset = 0;
};

// "dump MemoryAtomList at 0x" and the address of the list itself (the pair holds it by
// reference, so no copy stands in for it), the size and up to `second` bytes, 256 per descriptor.
std::ostream& operator<<(std::ostream& out, const std::pair<const MemoryAtomList&, unsigned>& dump);
std::ostream& operator<<(std::ostream& out, const MemoryAtomList& list);

} // namespace hx::mem
