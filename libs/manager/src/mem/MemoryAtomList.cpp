/*
 * Stores a byte sequence as a chain of descriptors, each naming a stretch of a reference-counted
 * block, so that splitting, joining and peeking relink descriptors instead of copying bytes.
 * Appended bytes are carved from the thread's current block by addBytes, putBack and putFront,
 * while large inputs get whole blocks. Spanning reads from the front pass emptied descriptors to
 * releaseConsumed, which stocks the thread's spares for later appends. `right` owns the next
 * descriptor while `left` and mLast are plain pointers, so relinking has to keep these and mLength
 * in step.
 */
#include "mem/MemoryAtomList.h"
#include "tools/ByteOrder.h"
#include "log/FullLog.h"

#include <algorithm>
#include <cstring>

namespace hx::mem {
namespace {

// Appends below this size wait for a fresh block rather than splitting over a nearly full one.
constexpr uint32_t kMinSplitPiece = 64;

// The thread's allocation descriptor; released when the thread ends.
thread_local SmartPtr<MemoryAtom> tAllocator;

// Descriptors that this thread's reads emptied, kept for its next appends: bytes streaming
// through a list reuse a few blocks and descriptors instead of giving each back to its pool
// and taking it again. Whole blocks that nothing else names keep their block; the others
// are kept bare. Both stay chained through `right`, so keeping and reusing a run of whole
// blocks relinks only its ends. Released when the thread ends.
constexpr uint32_t kSpares = 16;
struct Spares {
    SmartPtr<MemoryAtom> wholeBlocks;
    uint32_t wholeBlockCount = 0;
    SmartPtr<MemoryAtom> bare;
    uint32_t bareCount = 0;
};
thread_local Spares tSpares;

// Up to `wanted` (> 0) descriptors naming whole payloads of blocks no one else uses, chained,
// `tail` the last and `taken` their number; a fresh one when no spares are left.
SmartPtr<MemoryAtom> takeWholeBlocks(uint32_t wanted, MemoryAtom*& tail, uint32_t& taken)
{
    Spares& spares = tSpares;
    if (spares.wholeBlockCount == 0) {
        SmartPtr<MemoryAtom> fresh(new MemoryAtom());
        tail = fresh.get();
        taken = 1;
        return fresh;
    }
    taken = std::min(wanted, spares.wholeBlockCount);
    tail = spares.wholeBlocks.get();
    for (uint32_t i = 1; i < taken; ++i)
        tail = tail->right.get();
    // The head leaves the spares before the remainder takes its place; the other order would drop
    // the reference that keeps the run alive. With five spares and three wanted, three go and two
    // stay.
    SmartPtr<MemoryAtom> run = std::move(spares.wholeBlocks);
    spares.wholeBlocks = std::move(tail->right);
    spares.wholeBlockCount -= taken;
    return run;
}

SmartPtr<MemoryAtom> wholeFreshBlock()
{
    MemoryAtom* tail = nullptr;
    uint32_t taken = 0;
    return takeWholeBlocks(1, tail, taken);
}

// A descriptor naming `length` bytes at `data` inside `block` (which is set).
SmartPtr<MemoryAtom> describe(const SmartPtr<MemoryBlock>& block, unsigned char* data, uint32_t length)
{
    Spares& spares = tSpares;
    if (spares.bareCount == 0)
        return SmartPtr<MemoryAtom>(new MemoryAtom(block, data, length));
    SmartPtr<MemoryAtom> atom = std::move(spares.bare);
    spares.bare = std::move(atom->right);
    --spares.bareCount;
    atom->block = block;
    atom->data = data;
    atom->length = length;
    return atom;
}

// `atom` must already be unlinked, as its `right` is overwritten here. Once kSpares are held,
// returning lets the parameter die and the descriptor with it.
void keepBare(SmartPtr<MemoryAtom> atom, Spares& spares)
{
    if (spares.bareCount == kSpares)
        return;
    atom->block.reset();
    atom->left = nullptr;
    atom->data = nullptr;
    atom->length = 0;
    atom->right = std::move(spares.bare);
    spares.bare = std::move(atom);
    ++spares.bareCount;
}

// Lets go of a detached chain, keeping the descriptors that only it names as spares.
void releaseConsumed(SmartPtr<MemoryAtom> head)
{
    Spares& spares = tSpares;
    MemoryAtom* last = nullptr; // the last whole block kept in place
    uint32_t kept = 0;
    SmartPtr<MemoryAtom>* link = &head; // the owner of the descriptor looked at
    // A count above one means that another owner holds this descriptor and, through `right`, all
    // behind it, so the walk stops there.
    while (*link && (*link)->refCount() == 1) {
        MemoryAtom* atom = link->get();
        // A block count of one shows that neither another descriptor nor the thread's allocator
        // names the block, so its whole payload may be overwritten later. `kept` is added because
        // wholeBlockCount is updated only at the end.
        if (atom->block && atom->block->refCount() == 1 && spares.wholeBlockCount + kept < kSpares) {
            atom->left = last;
            atom->data = atom->block->payload();
            atom->length = kBlockPayload;
            last = atom;
            ++kept;
            link = &atom->right;
        } else {
            // The successor is saved before the descriptor is lifted out, so the chain stays
            // joined and the lifted one carries nothing behind it. `link` stays put and then owns
            // the next candidate.
            SmartPtr<MemoryAtom> after = std::move(atom->right);
            SmartPtr<MemoryAtom> unlinked = std::move(*link);
            *link = std::move(after);
            keepBare(std::move(unlinked), spares);
        }
    }
    link->reset(); // descriptors that other lists name stay with them
    if (kept == 0)
        return;
    if (spares.wholeBlocks)
        spares.wholeBlocks->left = last;
    last->right = std::move(spares.wholeBlocks);
    spares.wholeBlocks = std::move(head);
    spares.wholeBlockCount += kept;
}

// Replaces the thread's current block. Free bytes left in the old one are given up, while lists
// that name its used bytes keep that block alive.
MemoryAtom& freshAllocator()
{
    tAllocator = wholeFreshBlock();
    return *tAllocator;
}

} // namespace

// ---- descriptors ----

MemoryAtom::MemoryAtom() : block(new MemoryBlock)
{
    data = block->payload();
    length = kBlockPayload;
}

MemoryAtom::MemoryAtom(const SmartPtr<MemoryBlock>& memoryBlock, unsigned char* bytes, uint32_t count)
{
    if (memoryBlock) {
        block = memoryBlock;
        data = bytes;
        length = count;
    }
}

MemoryAtom::~MemoryAtom()
{
    // Unhook each solely owned successor before it dies, so no destructor recurses.
    SmartPtr<MemoryAtom> next = std::move(right);
    // Each pass moves the successor's own `right` out before dropping it, so one descriptor dies
    // at a time and a long chain costs no stack. A descriptor with another owner ends the loop, as
    // that owner keeps it and the rest.
    while (next && next->refCount() == 1) {
        SmartPtr<MemoryAtom> after = std::move(next->right);
        next = std::move(after);
    }
    if (next && next->left == this)
        next->left = nullptr;
}

bool MemoryAtom::CheckIntegrity() const
{
    if (!block)
        return length == 0 && data == nullptr;
    const unsigned char* payload = block->payload();
    return length <= kBlockPayload && data >= payload && data + length <= payload + kBlockPayload;
}

// ---- construction ----

MemoryAtomList::MemoryAtomList() : mFirst(new MemoryAtom(nullptr, nullptr, 0)), mLast(mFirst.get()) {}

MemoryAtomList::MemoryAtomList(uint32_t n) : MemoryAtomList() { push_back(n); }

MemoryAtomList::MemoryAtomList(const void* p, uint32_t n) : MemoryAtomList() { push_back(p, n); }

// Makes descriptors of its own over the same blocks: no bytes are copied and later appends and
// removals stay separate, but an in-place write through an iterator shows in both lists.
MemoryAtomList::MemoryAtomList(const MemoryAtomList& other) : MemoryAtomList() { other.peek(*this); }

MemoryAtomList::MemoryAtomList(MemoryAtomList&& other)
    : mFirst(std::move(other.mFirst)), mLast(other.mLast), mLength(other.mLength)
{
    other.mFirst = new MemoryAtom(nullptr, nullptr, 0);
    other.mLast = other.mFirst.get();
    other.mLength = 0;
}

// Shares the descriptors themselves, unlike the copy constructor: a cut or append through one list
// then alters the chain the other holds, while each keeps its own length. Methods such as
// push_front assign from a local that dies straight after, which ends the sharing.
MemoryAtomList& MemoryAtomList::operator=(const MemoryAtomList& other)
{
    mFirst = other.mFirst;
    mLast = other.mLast;
    mLength = other.mLength;
    return *this;
}

// Starts a new chain rather than emptying the old descriptors, which another list may share
// through assignment.
void MemoryAtomList::clear()
{
    mFirst = new MemoryAtom(nullptr, nullptr, 0);
    mLast = mFirst.get();
    mLength = 0;
}

// The stretch returned may have no free bytes left; callers compare its length with what they need
// and renew it.
MemoryAtom& MemoryAtomList::GetMemoryAtomAllocator()
{
    return tAllocator ? *tAllocator : freshAllocator();
}

MemoryAtom& MemoryAtomList::renewAllocator() { return freshAllocator(); }

// ---- linking ----

bool MemoryAtomList::holdsOnlyAnEmptyDescriptor() const { return mFirst.get() == mLast && mLast->length == 0; }

void MemoryAtomList::appendAtom(SmartPtr<MemoryAtom> atom)
{
    // Read before the move, because the order in which a call's arguments are evaluated is not
    // fixed.
    MemoryAtom* tail = atom.get();
    appendChain(std::move(atom), tail, 0);
}

// Takes over a chain whose inner links are already set; `tail` must be its last descriptor, and
// `n` is 0 when the caller counts the bytes itself. A lone empty descriptor is replaced, so the
// placeholder of an empty list does not stay in front.
void MemoryAtomList::appendChain(SmartPtr<MemoryAtom> head, MemoryAtom* tail, uint32_t n)
{
    if (holdsOnlyAnEmptyDescriptor()) {
        head->left = nullptr;
        mFirst = std::move(head);
    } else {
        head->left = mLast;
        mLast->right = std::move(head);
    }
    mLast = tail;
    mLength += n;
}

// Takes a single descriptor, as its `right` is overwritten to hold the old chain. Counting its
// bytes in mLength is left to the caller.
void MemoryAtomList::prependAtom(SmartPtr<MemoryAtom> atom)
{
    if (holdsOnlyAnEmptyDescriptor()) {
        mFirst = std::move(atom);
        mLast = mFirst.get();
        return;
    }
    mFirst->left = atom.get();
    atom->right = std::move(mFirst);
    mFirst = std::move(atom);
}

namespace {

// Cuts `atom` after `offset` bytes: the answer names the rest and carries the chain behind.
SmartPtr<MemoryAtom> splitAfter(MemoryAtom* atom, uint32_t offset)
{
    // Both halves name the same block, so no bytes are copied: a 100-byte descriptor cut at 30
    // keeps 30, and the rest names the 70 from data + 30.
    SmartPtr<MemoryAtom> rest(new MemoryAtom(atom->block, atom->data + offset, atom->length - offset));
    rest->right = std::move(atom->right);
    if (rest->right)
        rest->right->left = rest.get();
    atom->length = offset;
    return rest;
}

} // namespace

// ---- appending ----

void MemoryAtomList::putBack(MemoryAtom& allocator, const unsigned char* src, uint32_t k)
{
    // `k` must fit the free stretch. When the last descriptor ends exactly where that stretch
    // begins it just grows, so small appends in a row share one descriptor.
    if (mLast->block.get() == allocator.block.get() && mLast->data + mLast->length == allocator.data)
        mLast->length += k;
    else
        appendAtom(describe(allocator.block, allocator.data, k));
    // A null source claims the bytes without writing them, as compress does for output it has
    // already deflated into place.
    if (src)
        std::memcpy(allocator.data, src, k);
    // Advanced last, since the descriptor and the copy above both start at the old position.
    allocator.data += k;
    allocator.length -= k;
}

void MemoryAtomList::putFront(MemoryAtom& allocator, const unsigned char* src, uint32_t k)
{
    // Front bytes come from the far end of the free stretch: with 1000 free and k = 4 the target
    // is data + 996. The next piece put in front then ends right there and can extend the same
    // descriptor.
    unsigned char* target = allocator.data + allocator.length - k;
    if (mFirst->block.get() == allocator.block.get() && mFirst->data == allocator.data + allocator.length) {
        mFirst->data -= k;
        mFirst->length += k;
    } else {
        prependAtom(describe(allocator.block, target, k));
    }
    if (src)
        std::memcpy(target, src, k);
    allocator.length -= k;
}

// Copies n bytes to either end, or reserves them unwritten when src is null. An input that fits
// the current block goes there whole; otherwise full payloads get blocks of their own, and the
// remainder goes to the current block, a fresh one or both.
void MemoryAtomList::addBytes(const unsigned char* src, uint32_t n, bool atFront)
{
    // At the front pieces are taken from the end of the source, so its order is kept.
    const auto place = [this, &src, &n, atFront](MemoryAtom& allocator, uint32_t k) {
        if (atFront) {
            putFront(allocator, src ? src + n - k : nullptr, k);
        } else {
            putBack(allocator, src, k);
            src = src ? src + k : nullptr;
        }
        n -= k;
    };
    MemoryAtom* allocator = &GetMemoryAtomAllocator();
    if (n == 0)
        return;
    // Counted once for all pieces, which is why the linking calls below add nothing to the length.
    mLength += n;
    if (allocator->length >= n) {
        place(*allocator, n);
        return;
    }
    // Whole blocks of their own, at the back taken as a run; they never become the thread's
    // current block, and their descriptors join the list as they are.
    while (n >= kBlockPayload) {
        MemoryAtom* tail = nullptr;
        uint32_t taken = 0;
        // May return fewer blocks than asked for, hence the loop. At the front blocks are linked
        // one by one, because prependAtom takes a single descriptor.
        SmartPtr<MemoryAtom> run = takeWholeBlocks(atFront ? 1 : n / kBlockPayload, tail, taken);
        const uint32_t bytes = taken * kBlockPayload;
        if (src) {
            const unsigned char* from = atFront ? src + n - bytes : src;
            MemoryAtom* atom = run.get();
            for (uint32_t i = 0; i < taken; ++i, atom = atom->right.get())
                std::memcpy(atom->data, from + i * kBlockPayload, kBlockPayload);
            if (!atFront)
                src += bytes;
        }
        if (atFront)
            prependAtom(std::move(run));
        else
            appendChain(std::move(run), tail, 0);
        n -= bytes;
    }
    // With 1000 bytes left, 300 free and a payload above 1000, 300 go here and 700 into a fresh
    // block. With 40 free, below the limit of 64, those 40 are given up and the fresh block takes
    // all 1000.
    if (n > 0 && allocator->length >= std::min(n, kMinSplitPiece))
        place(*allocator, std::min(n, allocator->length));
    // The loop above leaves less than one payload, so a single fresh block holds the rest.
    if (n > 0)
        place(freshAllocator(), n);
}

void MemoryAtomList::push_back(MemoryAtomList& other)
{
    if (&other == this || other.empty())
        return;
    MemoryAtomList moved(std::move(other));
    appendChain(std::move(moved.mFirst), moved.mLast, moved.mLength);
}

void MemoryAtomList::push_front(MemoryAtomList& other)
{
    if (&other == this || other.empty())
        return;
    // This list is appended to the moved one and the joined chain is then taken back by
    // assignment, so no bytes are copied and `other` is left empty but usable.
    MemoryAtomList moved(std::move(other));
    moved.push_back(*this);
    *this = moved;
}

void MemoryAtomList::write(const std::string& s) { push_back(s.data(), static_cast<uint32_t>(s.size())); }

// Writes a four-byte little-endian length and then the bytes, the form operator>> reads: "abc"
// becomes 03 00 00 00 61 62 63.
MemoryAtomList& MemoryAtomList::operator<<(const std::string& s)
{
    push_back_le32(static_cast<uint32_t>(s.size()));
    write(s);
    return *this;
}

void MemoryAtomList::push_back_le32(uint32_t value)
{
    unsigned char bytes[4];
    putLe32(bytes, value);
    push_back(bytes, 4);
}

// ---- removing ----

ErrorID MemoryAtomList::pop_front(MemoryAtomList& to, uint32_t n)
{
    if (n > mLength)
        return sl_DataContentError;
    if (n == 0)
        return NoError;
    // Popping into the list itself rotates it: the first n bytes end up at the back.
    if (&to == this) {
        MemoryAtomList moved;
        pop_front(moved, n);
        push_back(moved);
        return NoError;
    }
    // Handing over everything separately guarantees that bytes remain below, so `rest` is not
    // null.
    if (n == mLength) {
        to.push_back(*this);
        return NoError;
    }
    MemoryAtom* cut = mFirst.get();
    uint32_t before = 0;
    // Stops at the descriptor holding the n-th byte. For lengths 10, 20, 30 and n = 25 that is the
    // second, with offset 15, and its last 5 bytes become `rest`; n = 30 ends on its edge and
    // needs no split.
    while (before + cut->length < n) {
        before += cut->length;
        cut = cut->right.get();
    }
    const uint32_t offset = n - before;
    SmartPtr<MemoryAtom> rest = offset == cut->length ? std::move(cut->right) : splitAfter(cut, offset);
    if (mLast == cut)
        mLast = rest.get();
    rest->left = nullptr;
    SmartPtr<MemoryAtom> moved = std::move(mFirst);
    mFirst = std::move(rest);
    mLength -= n;
    to.appendChain(std::move(moved), cut, n);
    return NoError;
}

ErrorID MemoryAtomList::pop_back(MemoryAtomList& to, uint32_t n)
{
    if (n > mLength)
        return sl_DataContentError;
    if (n == 0)
        return NoError;
    if (&to == this)
        return NoError; // the last bytes moved to the end stay where they are
    if (n == mLength) {
        to.push_back(*this);
        return NoError;
    }
    const iterator at = positionBeforeEnd(n);
    MemoryAtom* cut = at.atom();
    const uint32_t offset = at.offset();
    MemoryAtom* movedTail = mLast;
    SmartPtr<MemoryAtom> moved;
    if (offset == 0) {
        // bytes remain in front of `cut`, so it has a left neighbour
        mLast = cut->left;
        // The left neighbour owns the first moved descriptor, so taking its `right` detaches the
        // tail and also ends the chain that stays.
        moved = std::move(mLast->right);
    } else {
        moved = splitAfter(cut, offset);
        // Splitting the last descriptor makes its new half the end of the moved chain.
        if (movedTail == cut)
            movedTail = moved.get();
        mLast = cut;
    }
    moved->left = nullptr;
    mLength -= n;
    to.appendChain(std::move(moved), movedTail, n);
    return NoError;
}

namespace {

// Reads n bytes off the front of the chain at `first` when they reach past its first
// descriptor and some stay: copies the emptied descriptors and the front of the one that
// keeps bytes in one pass, then cuts the chain once. Kept out of line, so the short reads
// of pop_front stay cheap.
[[gnu::noinline]] void popSpanningFront(SmartPtr<MemoryAtom>& first, unsigned char* target, uint32_t n)
{
    // With lengths 10, 20, 30 and n = 25 the first descriptor is emptied, 15 bytes come from the
    // second and it keeps 5. The caller ensures that n is at least the first length and below the
    // total, so `emptied` gets set and the walk ends on a descriptor that keeps bytes.
    uint32_t left = n;
    MemoryAtom* emptied = nullptr;
    MemoryAtom* atom = first.get();
    while (left >= atom->length) {
        __builtin_prefetch(atom->block.get()); // its count decides whether it is kept
        if (atom->length) // an empty descriptor may name no block at all
            std::memcpy(target, atom->data, atom->length);
        target += atom->length;
        left -= atom->length;
        emptied = atom;
        atom = atom->right.get();
    }
    std::memcpy(target, atom->data, left);
    atom->data += left;
    atom->length -= left;
    atom->left = nullptr;
    // The chain is cut behind the last emptied descriptor before the release, otherwise
    // releaseConsumed would walk on into the descriptors that stay.
    SmartPtr<MemoryAtom> consumed = std::move(first);
    first = std::move(emptied->right);
    releaseConsumed(std::move(consumed));
}

} // namespace

ErrorID MemoryAtomList::pop_front(void* out, uint32_t n)
{
    // A read of nothing (a reader's empty field, out may be null) takes nothing.
    if (n == 0)
        return NoError;
    // Bytes that all lie in the first descriptor, which keeps some: no unlinking.
    MemoryAtom* first = mFirst.get();
    if (n < first->length) {
        std::memcpy(out, first->data, n);
        first->data += n;
        first->length -= n;
        mLength -= n;
        return NoError;
    }
    // popSpanningFront needs a descriptor that keeps bytes, so reading exactly everything goes
    // this way. Too large an n fails in copy_front before anything is written or removed.
    if (n >= mLength) {
        if (ErrorID error = copy_front(out, n))
            return error;
        return pop_front(n);
    }
    popSpanningFront(mFirst, static_cast<unsigned char*>(out), n);
    mLength -= n;
    return NoError;
}

ErrorID MemoryAtomList::pop_back(void* out, uint32_t n)
{
    if (ErrorID error = copy_back(out, n))
        return error;
    return pop_back(n);
}

// Settles the removals that need no cut: too many, all and none. An empty optional means 0 < n <
// mLength, which the walks in both callers rely on to stop at a descriptor that keeps bytes.
std::optional<ErrorID> MemoryAtomList::dropWithoutCut(uint32_t n)
{
    if (n > mLength)
        return sl_DataContentError;
    if (n == mLength)
        clear();
    if (n == 0 || mLength == 0)
        return NoError;
    return std::nullopt;
}

ErrorID MemoryAtomList::pop_front(uint32_t n)
{
    if (const std::optional<ErrorID> settled = dropWithoutCut(n))
        return *settled;
    MemoryAtom* previous = nullptr;
    MemoryAtom* atom = mFirst.get();
    uint32_t before = 0;
    // `<=` also passes over a descriptor that is used up exactly: with lengths 10 and 20 and n =
    // 10 the second becomes the front, untrimmed.
    while (before + atom->length <= n) {
        before += atom->length;
        previous = atom;
        atom = atom->right.get();
    }
    atom->data += n - before;
    atom->length -= n - before;
    atom->left = nullptr;
    if (previous) { // the emptied descriptors go; a cut inside the first keeps the chain as it is
        SmartPtr<MemoryAtom> consumed = std::move(mFirst);
        mFirst = SmartPtr<MemoryAtom>(std::move(previous->right));
        releaseConsumed(std::move(consumed));
    }
    mLength -= n;
    return NoError;
}

ErrorID MemoryAtomList::pop_back(uint32_t n)
{
    if (const std::optional<ErrorID> settled = dropWithoutCut(n))
        return *settled;
    uint32_t remaining = n;
    MemoryAtom* atom = mLast;
    // With lengths 10, 20, 30 and n = 35 the last descriptor is dropped whole and 5 bytes go off
    // the second, which keeps 15.
    while (remaining >= atom->length) {
        remaining -= atom->length;
        atom = atom->left;
    }
    atom->length -= remaining;
    atom->right.reset();
    mLast = atom;
    mLength -= n;
    return NoError;
}

ErrorID MemoryAtomList::read(std::string& s, uint32_t n)
{
    // Checked before clearing, so that a failed read leaves the string alone.
    if (n > mLength)
        return sl_DataContentError;
    s.clear();
    return append(s, n);
}

ErrorID MemoryAtomList::append(std::string& s, uint32_t n)
{
    if (n > mLength)
        return sl_DataContentError;
    const size_t held = s.size();
    s.resize(held + n);
    copy_front(s.data() + held, n);
    return pop_front(n);
}

ErrorID MemoryAtomList::peek_front_le32(uint32_t& value) const
{
    unsigned char bytes[4];
    if (ErrorID error = copy_front(bytes, 4))
        return error;
    value = readLe32(bytes);
    return NoError;
}

ErrorID MemoryAtomList::pop_front_le32(uint32_t& value)
{
    if (ErrorID error = peek_front_le32(value))
        return error;
    return pop_front(4);
}

ErrorID MemoryAtomList::peek_front_prefixed_length(uint32_t& n) const
{
    // The subtraction runs only when four bytes are there, so it cannot wrap, and comparing this
    // way avoids an overflow of n + 4. A 10-byte list accepts a prefix of up to 6. On failure n
    // may already hold the refused length.
    if (peek_front_le32(n) != NoError || n > mLength - 4)
        return sl_DataContentError;
    return NoError;
}

ErrorID MemoryAtomList::operator>>(std::string& s)
{
    uint32_t n = 0;
    // The whole string is known to be present before its prefix is removed, so a failed call keeps
    // the list intact.
    if (ErrorID error = peek_front_prefixed_length(n))
        return error;
    pop_front(4);
    return read(s, n);
}

// ---- reading without removing ----

ErrorID MemoryAtomList::peek_front(MemoryAtomList& to, uint32_t n) const
{
    if (n > mLength)
        return sl_DataContentError;
    // Walking stops after n bytes, so peeking into this very list never meets its own copies.
    uint32_t left = n;
    for (MemoryAtom* atom = mFirst.get(); atom && left > 0; atom = atom->right.get()) {
        if (atom->length == 0)
            continue;
        const uint32_t k = std::min(left, atom->length);
        to.appendAtom(new MemoryAtom(atom->block, atom->data, k));
        left -= k;
    }
    to.mLength += n;
    return NoError;
}

void MemoryAtomList::peek(MemoryAtomList& to) const { peek_front(to, mLength); }

void MemoryAtomList::peek(std::string& s) const
{
    const size_t held = s.size();
    s.resize(held + mLength);
    copy(s.data() + held);
}

// Gives `to` bytes of its own, unlike peek, so later in-place writes to one list do not reach the
// other.
void MemoryAtomList::copy(MemoryAtomList& to) const
{
    const MemoryAtomList source(*this); // fixed view, also when `to` is this list
    for (MemoryAtom* atom = source.mFirst.get(); atom; atom = atom->right.get())
        to.push_back(atom->data, atom->length);
}

void MemoryAtomList::copy(void* out) const { copy_front(out, mLength); }

void MemoryAtomList::copy(MemoryAtomList& to, const iterator& from, const iterator& until) const
{
    // Gathered first, so that copying into this very list never meets its own copy.
    std::string bytes;
    for (iterator position = from; position != until;) {
        MemoryAtom* atom = position.atom();
        const uint32_t end = atom == until.atom() ? until.offset() : atom->length;
        if (end <= position.offset())
            break;
        bytes.append(reinterpret_cast<const char*>(atom->data + position.offset()), end - position.offset());
        position += end - position.offset();
    }
    to.write(bytes);
}

ErrorID MemoryAtomList::copy_front(void* out, uint32_t n) const
{
    if (n > mLength)
        return sl_DataContentError;
    auto* target = static_cast<unsigned char*>(out);
    for (MemoryAtom* atom = mFirst.get(); atom && n > 0; atom = atom->right.get()) {
        const uint32_t k = std::min(n, atom->length);
        // An empty descriptor may have a null data pointer, which memcpy must not be given.
        if (k)
            std::memcpy(target, atom->data, k);
        target += k;
        n -= k;
    }
    return NoError;
}

ErrorID MemoryAtomList::copy_back(void* out, uint32_t n) const
{
    if (n > mLength)
        return sl_DataContentError;
    if (n == 0)
        return NoError;
    iterator start = positionBeforeEnd(n);
    return start >> std::pair<void*, uint32_t>(out, n);
}

// A negative max means no limit. Empty descriptors take no slot, and the byte count covers just
// the segments returned, which may be less than the list's length. The entries point into the
// blocks without holding a reference to them.
std::pair<int, uint32_t> MemoryAtomList::get_data_segments(std::vector<iovec>& v, int max) const
{
    v.clear();
    uint32_t bytes = 0;
    for (MemoryAtom* atom = mFirst.get(); atom && (max < 0 || static_cast<int>(v.size()) < max);
         atom = atom->right.get()) {
        if (atom->length == 0)
            continue;
        v.push_back(iovec{atom->data, atom->length});
        bytes += atom->length;
    }
    return {static_cast<int>(v.size()), bytes};
}

// Orders by the first differing byte; when one list is the start of the other the longer sorts
// first, so "ab" against "abc" gives 1. firstDifference is written just when a byte differs.
int MemoryAtomList::compare(const MemoryAtomList& a, const MemoryAtomList& b, uint32_t* firstDifference)
{
    iterator ia = a.begin();
    iterator ib = b.begin();
    uint32_t equal = 0;
    while (ia.remaining() > 0 && ib.remaining() > 0) {
        const uint32_t k = std::min(ia.atom()->length - ia.offset(), ib.atom()->length - ib.offset());
        const unsigned char* pa = ia.atom()->data + ia.offset();
        const unsigned char* pb = ib.atom()->data + ib.offset();
        if (const int result = std::memcmp(pa, pb, k)) {
            if (firstDifference) {
                uint32_t same = 0;
                while (pa[same] == pb[same])
                    ++same;
                *firstDifference = equal + same;
            }
            return result;
        }
        equal += k;
        ia += k;
        ib += k;
    }
    if (a.length() == b.length())
        return 0;
    return a.length() > b.length() ? -1 : 1;
}

// Tells whether the bytes from `at` on begin with the buffer. Bytes of the list beyond n are
// ignored, so a longer list still gives 0, while one that ends partway gives 1 with
// firstDifference set to the count that matched.
int MemoryAtomList::compare(const iterator& at, const void* buffer, uint32_t n, uint32_t* firstDifference)
{
    if (!at.atom())
        return n == 0 ? -1 : 1;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    iterator position = at;
    uint32_t done = 0;
    while (done < n) {
        const uint32_t k = std::min(n - done, position.atom()->length - position.offset());
        if (k == 0) { // the list ends first
            if (firstDifference)
                *firstDifference = done;
            return 1;
        }
        const unsigned char* mine = position.atom()->data + position.offset();
        if (const int result = std::memcmp(mine, bytes + done, k)) {
            if (firstDifference) {
                uint32_t same = 0;
                while (mine[same] == bytes[done + same])
                    ++same;
                *firstDifference = done + same;
            }
            return result;
        }
        done += k;
        position += k;
    }
    return 0;
}

bool MemoryAtomList::check_integrity() const
{
    if (!mFirst || mFirst->left || !mLast || mLast->right)
        return false;
    // Wider than mLength, so a sum beyond 32 bits shows as a mismatch instead of wrapping around.
    uint64_t sum = 0;
    const MemoryAtom* fast = mFirst.get();
    for (const MemoryAtom* atom = mFirst.get(); atom; atom = atom->right.get()) {
        if (!atom->CheckIntegrity())
            return false;
        if (atom->right && atom->right->left != atom) {
            FullLog(LogError) << "memory atoms are linked wrong... " << std::endl;
            return false;
        }
        if (!atom->right && atom != mLast)
            return false;
        sum += atom->length;
        // a faster walker meeting this one means the chain runs in a circle
        for (int step = 0; step < 2 && fast; ++step)
            fast = fast->right.get();
        // On a straight chain the fast walker is at least two descriptors ahead or past the end,
        // so it cannot be the next one.
        if (fast && fast == atom->right.get()) {
            FullLog(LogError) << "memory atoms are linked in a circle... " << std::endl;
            return false;
        }
    }
    if (sum == mLength)
        return true;
    FullLog(LogError) << "wrong size, " << sum << " instead " << mLength << std::endl;
    return false;
}

// ---- positions ----

MemoryAtomList::iterator MemoryAtomList::positionBeforeEnd(uint32_t n) const
{
    // n must not exceed mLength, or the walk would run off the front. Lengths 10, 20, 30 and n =
    // 35 give the second descriptor at offset 15; n = 0 gives the end.
    uint32_t remaining = n;
    MemoryAtom* atom = mLast;
    while (atom->length < remaining) {
        remaining -= atom->length;
        atom = atom->left;
    }
    return iterator(atom, atom->length - remaining);
}

MemoryAtomList::iterator MemoryAtomList::begin() const { return iterator(mFirst.get(), 0); }

MemoryAtomList::iterator MemoryAtomList::end() const { return iterator(mLast, mLast->length); }

MemoryAtomList::iterator::iterator(MemoryAtom* atom, uint32_t offset) : mAtom(atom), mOffset(offset) { settle(); }

// Moves a position at the end of a descriptor to the start of the next one with bytes, so that
// just the list's end rests on the last descriptor with nothing ahead. Loops that take the bytes
// left in the current descriptor rely on this to make progress.
void MemoryAtomList::iterator::settle()
{
    while (mAtom && mOffset >= mAtom->length && mAtom->right) {
        mAtom = mAtom->right.get();
        mOffset = 0;
    }
}

uint32_t MemoryAtomList::iterator::remaining() const
{
    if (!mAtom)
        return 0;
    // The clamp keeps the subtraction from wrapping if the descriptor was shortened after this
    // iterator was placed.
    uint32_t bytes = mAtom->length - std::min(mOffset, mAtom->length);
    for (const MemoryAtom* atom = mAtom->right.get(); atom; atom = atom->right.get())
        bytes += atom->length;
    return bytes;
}

MemoryAtomList::iterator& MemoryAtomList::iterator::operator+=(uint32_t n)
{
    while (mAtom && n > 0) {
        // With descriptors of 3 and 4 bytes, += 5 from the start uses up the first and lands at
        // offset 2 of the second. Steps beyond the end stop there.
        const uint32_t k = std::min(n, mAtom->length - mOffset);
        mOffset += k;
        n -= k;
        if (mOffset < mAtom->length || !mAtom->right)
            break;
        settle();
    }
    settle();
    return *this;
}

MemoryAtomList::iterator& MemoryAtomList::iterator::operator-=(uint32_t n)
{
    while (mAtom && n > 0) {
        // With descriptors of 3 and 4 bytes, -= 2 from offset 1 of the second spends 1 there,
        // enters the first at its end and lands at offset 2.
        if (mOffset >= n) {
            mOffset -= n;
            break;
        }
        n -= mOffset;
        if (!mAtom->left) {
            mOffset = 0;
            break;
        }
        mAtom = mAtom->left;
        mOffset = mAtom->length;
    }
    settle();
    return *this;
}

namespace {

// Runs `step(bytes, count)` over the n bytes from `at` on, moving `at` past them.
template <class Step> ErrorID walkBytes(MemoryAtomList::iterator& at, uint32_t n, Step step)
{
    // Checked up front, so a request that is too long touches no byte and leaves `at` in place.
    if (n > at.remaining())
        return sl_DataContentError;
    uint32_t done = 0;
    while (done < n) {
        const uint32_t k = std::min(n - done, at.atom()->length - at.offset());
        step(at.atom()->data + at.offset(), done, k);
        done += k;
        at += k;
    }
    return NoError;
}

} // namespace

// Overwrites bytes already in the list and never lengthens it. The change lands in the block,
// where lists that share it through peek see it too.
ErrorID MemoryAtomList::iterator::write(const void* p, uint32_t n)
{
    const auto* source = static_cast<const unsigned char*>(p);
    return walkBytes(*this, n, [source](unsigned char* bytes, uint32_t done, uint32_t k) {
        std::memcpy(bytes, source + done, k);
    });
}

ErrorID MemoryAtomList::iterator::write(const MemoryAtomList& list)
{
    // Checks the total once, so that no later piece can fail after earlier ones were written.
    if (list.length() > remaining())
        return sl_DataContentError;
    for (MemoryAtom* atom = list.mFirst.get(); atom; atom = atom->right.get())
        if (atom->length)
            write(atom->data, atom->length);
    return NoError;
}

ErrorID MemoryAtomList::iterator::fill(unsigned char value, uint32_t n)
{
    return walkBytes(*this, n, [value](unsigned char* bytes, uint32_t, uint32_t k) { std::memset(bytes, value, k); });
}

ErrorID MemoryAtomList::iterator::operator>>(std::pair<void*, uint32_t> target)
{
    auto* out = static_cast<unsigned char*>(target.first);
    return walkBytes(*this, target.second, [out](unsigned char* bytes, uint32_t done, uint32_t k) {
        std::memcpy(out + done, bytes, k);
    });
}

} // namespace hx::mem
