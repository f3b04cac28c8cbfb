// The standard codecs over a byte buffer's bytes: checksums, Base64, deflate and inflate, and
// the diagnostic dumps.

#include "mem/Base64.h"
#include "log/FullLog.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"
#include "tools/MemoryDump.h"

#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace hx::mem {
namespace {

constexpr int kBase64LineLength = 72;
// Deflate does not start on a free stretch this small; the thread takes a fresh block.
constexpr uint32_t kMinDeflateSpace = 63;
// zlib takes a flush that ends with the output room exactly full as unfinished, and a sync flush
// called again then writes its marker a second time, so the bytes of a message (and the stream's
// position after it) would hang on the room the thread's block had left. The message's last
// deflate block is completed first with Z_BLOCK, which a repeat leaves as it is, and the marker
// follows in more room than it takes: up to seven bits held back, the empty stored block's three
// and its four length bytes.
constexpr uint32_t kSyncMarkerRoom = 6;

int firstFlushStep(int flush) { return flush == Z_SYNC_FLUSH ? Z_BLOCK : flush; }

template <class Visit> void forEachSegment(const MemoryAtomList& list, Visit visit)
{
    std::vector<iovec> segments;
    list.get_data_segments(segments, -1);
    for (const iovec& segment : segments)
        visit(static_cast<const unsigned char*>(segment.iov_base), static_cast<uint32_t>(segment.iov_len));
}

} // namespace

void MemoryAtomList::crc16(Crc16& crc) const
{
    forEachSegment(*this, [&crc](const unsigned char* p, uint32_t n) { crc.crc16_update(p, n); });
}

void MemoryAtomList::crc32(Crc32& crc) const
{
    forEachSegment(*this, [&crc](const unsigned char* p, uint32_t n) { crc.crc32_update(p, n); });
}

uint16_t MemoryAtomList::crc16() const
{
    Crc16 crc;
    crc16(crc);
    return crc.value();
}

uint32_t MemoryAtomList::crc32() const
{
    Crc32 crc;
    crc32(crc);
    return crc.value();
}

void MemoryAtomList::base64(MemoryAtomList& out, const MemoryAtomList& in)
{
    if (in.empty())
        return;
    base64_encodestate state;
    base64_init_encodestate(&state);
    std::vector<char> text;
    forEachSegment(in, [&](const unsigned char* p, uint32_t n) {
        text.resize(Base64::estimate_encoded_size(static_cast<int>(n), kBase64LineLength) + 8);
        const int written = base64_encode_block(reinterpret_cast<const char*>(p), static_cast<int>(n), text.data(),
                                                &state, kBase64LineLength);
        out.push_back(text.data(), static_cast<uint32_t>(written));
    });
    char end[8];
    out.push_back(end, static_cast<uint32_t>(base64_encode_blockend(end, &state)));
}

void MemoryAtomList::unbase64(MemoryAtomList& out, const MemoryAtomList& in)
{
    base64_decodestate state;
    base64_init_decodestate(&state);
    std::vector<char> bytes;
    forEachSegment(in, [&](const unsigned char* p, uint32_t n) {
        bytes.resize(Base64::estimate_decoded_size(static_cast<int>(n)));
        const int written = base64_decode_block(reinterpret_cast<const char*>(p), static_cast<int>(n), bytes.data(), &state);
        out.push_back(bytes.data(), static_cast<uint32_t>(written));
    });
}

void MemoryAtomList::base64()
{
    MemoryAtomList out;
    base64(out, *this);
    *this = out;
}

void MemoryAtomList::unbase64()
{
    MemoryAtomList out;
    unbase64(out, *this);
    *this = out;
}

ErrorID MemoryAtomList::compress(z_stream_s* z, const void* p, uint32_t n, bool finish, int flush)
{
    z->next_in = static_cast<Bytef*>(const_cast<void*>(p));
    z->avail_in = n;
    bool outputLeft = false;
    int step = firstFlushStep(flush);
    for (;;) {
        if (z->avail_in == 0 && !finish && (n == 0 || outputLeft))
            return NoError;
        MemoryAtom* allocator = &GetMemoryAtomAllocator();
        if (allocator->length <= kMinDeflateSpace) {
            allocator = &renewAllocator();
        }
        const uint32_t space = allocator->length;
        z->next_out = allocator->data;
        z->avail_out = space;
        ErrorID result = NoError;
        if (z->avail_in > 0 && deflate(z, Z_NO_FLUSH) != Z_OK) {
            FullLog(LogError) << "problems while packaging..." << std::endl;
            result = dl_CompressionError;
        }
        while (!result && finish && z->avail_in == 0 && z->avail_out > (step == flush ? kSyncMarkerRoom : 0)) {
            const int flushed = deflate(z, step);
            // Z_BUF_ERROR: nothing was pending since the last flush, so there is nothing to flush.
            if (flushed != Z_OK && flushed != Z_STREAM_END && flushed != Z_BUF_ERROR)
                result = dl_CompressionError;
            else if (z->avail_out == 0 && flushed != Z_STREAM_END)
                break; // more to write, into the next block
            else if (step == flush || flushed != Z_OK)
                finish = false;
            else
                step = flush;
        }
        // The output already lies at the start of the free stretch: claim it.
        const uint32_t written = space - z->avail_out;
        mLength += written;
        if (written)
            putBack(*allocator, nullptr, written);
        if (result)
            return result;
        outputLeft = z->avail_out > 0;
    }
}

ErrorID MemoryAtomList::compress(z_stream_s* z, const MemoryAtomList& in, bool finish, int flush)
{
    const MemoryAtomList source(in); // a fixed view, also when `in` is this list
    for (MemoryAtom* atom = source.mFirst.get(); atom; atom = atom->right.get())
        if (atom->length)
            if (ErrorID error = compress(z, atom->data, atom->length, false, flush))
                return error;
    return finish ? compress(z, nullptr, 0, true, flush) : NoError;
}

ErrorID MemoryAtomList::compress(z_stream_s* z, int flush)
{
    MemoryAtom* lastFilled = nullptr;
    for (MemoryAtom* atom = mFirst.get(); atom; atom = atom->right.get())
        if (atom->length)
            lastFilled = atom;
    MemoryAtomList out;
    for (MemoryAtom* atom = mFirst.get(); lastFilled && atom; atom = atom->right.get()) {
        if (!atom->length)
            continue;
        if (ErrorID error = out.compress(z, atom->data, atom->length, atom == lastFilled, flush))
            return error;
        if (atom == lastFilled)
            break;
    }
    *this = out;
    return NoError;
}

ErrorID MemoryAtomList::decompress(z_stream_s* z, void* out, uint32_t capacity, bool finish)
{
    z->next_out = static_cast<Bytef*>(out);
    z->avail_out = capacity;
    MemoryAtom* atom = mFirst.get();
    uint32_t offset = 0;
    uint32_t consumed = 0;
    // With the output full the rest of the input stays in the list for the next call.
    while (z->avail_out > 0) {
        while (atom && offset == atom->length) {
            atom = atom->right.get();
            offset = 0;
        }
        if (!atom)
            finish = true;
        z->next_in = atom ? atom->data + offset : nullptr;
        z->avail_in = atom ? atom->length - offset : 0;
        const uint32_t offered = z->avail_in;
        const int result = inflate(z, finish ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            FullLog(LogError) << "an error (" << result << ") while decompressing... due to: '"
                              << (z->msg ? z->msg : "") << "'" << std::endl;
            return dl_CompressionError;
        }
        offset += offered - z->avail_in;
        consumed += offered - z->avail_in;
        if (result != Z_OK)
            break;
    }
    return pop_front(consumed);
}

ErrorID MemoryAtomList::decompress(z_stream_s* z, int length, uint32_t limit)
{
    MemoryAtomList input(*this);
    MemoryAtomList inflated;
    for (;;) {
        // Inflated straight into a fresh block: a full one joins the output as it is, the
        // bytes of the last, partly filled one move to the thread's current block.
        SmartPtr<MemoryAtom> block(new MemoryAtom());
        const ErrorID error = input.decompress(z, block->data, kBlockPayload, false);
        if (error)
            return error;
        const uint32_t produced = kBlockPayload - z->avail_out;
        if (produced > limit - inflated.length())
            return sl_DataContentError;
        if (produced == kBlockPayload) {
            MemoryAtom* tail = block.get();
            inflated.appendChain(std::move(block), tail, produced);
        } else {
            inflated.push_back(block->data, produced);
        }
        if (z->avail_out > 0)
            break;
    }
    const uint32_t inputLeft = input.length();
    *this = inflated;
    if (inputLeft == 0)
        return NoError;
    FullLog(LogError) << "problem within MemoryAtomList::decompress, " << inputLeft
                      << " bytes was not consumed! (original length: " << length << ")" << std::endl;
    return sl_DataContentError;
}

std::ostream& operator<<(std::ostream& out, const MemoryAtom& atom)
{
    const unsigned char* payload = atom.block ? atom.block->payload() : nullptr;
    return out << "addr: 0x" << std::hex << reinterpret_cast<uintptr_t>(atom.data) << " (base: 0x"
               << reinterpret_cast<uintptr_t>(payload) << std::dec
               << " + offset: " << (payload ? atom.data - payload : 0) << ")" << ", len: " << atom.length;
}

std::ostream& operator<<(std::ostream& out, const std::pair<const MemoryAtomList&, unsigned>& dump)
{
    const MemoryAtomList& list = dump.first;
    out << "dump MemoryAtomList at 0x" << std::hex << reinterpret_cast<uintptr_t>(&list) << std::dec << "\n";
    out << "overall size: " << list.length() << "\n";
    uint32_t shown = 0;
    uint32_t offset = 0;
    for (MemoryAtom* atom = list.mFirst.get(); atom && shown < dump.second; atom = atom->right.get()) {
        if (!atom->length)
            continue;
        const uint32_t part = std::min(atom->length, dump.second - shown);
        out << "0) , raddr: " << offset << "\n ->";
        std::dumpMemory(out, atom->data, std::min<uint32_t>(part, 256), 16);
        shown += part;
        offset += atom->length;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const MemoryAtomList& list)
{
    return out << std::pair<const MemoryAtomList&, unsigned>(list, list.length());
}

} // namespace hx::mem
