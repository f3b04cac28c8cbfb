/*
 * Packs the active and inactive positions of a scan into codes of one, two or four bytes and
 * unpacks them again. Each code holds a skip, the inactive positions, followed by a run, the
 * active ones. The writer gathers such a pair until an inactive position follows an active one,
 * then encodes it; the reader decodes pairs on demand and answers one position at a time.
 */
#include "bitmap_compression/Quv8RunCodes.h"

#include "mem/MemoryAtomList.h"

namespace service::bmp_processing {

namespace {

struct CodeForm {
    uint32_t prefixBits;
    uint32_t prefix;
    uint32_t skipBits;
    uint32_t runBits;

    uint32_t bytes() const { return (prefixBits + skipBits + runBits) / 8; }
};

// The forms in the order in which they are tried, by the writer and by the reader alike.
constexpr CodeForm g_ActiveCodePage[] = {
    {2, 0b00, 5, 1},   {2, 0b01, 4, 2},   {2, 0b10, 1, 5},    {4, 0b1100, 3, 9},
    {4, 0b1101, 9, 3}, {4, 0b1110, 6, 6}, {4, 0b1111, 14, 14},
};

// The binary digits of v, with 0 and 1 taking one.
uint32_t bits(uint32_t v)
{
    uint32_t n = 1;
    while (v >> n)
        ++n;
    return n;
}

} // namespace

// Takes the first form whose fields fit and returns its size, or 0 for an empty run or numbers
// beyond 14 bits. Skip 3 and run 2 fit the first form: 3 << 1 | 1 gives the single byte 0x07.
size_t EncodeActiveTiles(const RunCode& code, uint8_t out[4])
{
    if (code.run == 0)
        return 0;
    for (const CodeForm& form : g_ActiveCodePage) {
        if (form.skipBits < bits(code.skip) || form.runBits < bits(code.run - 1))
            continue;
        const uint32_t value =
            form.prefix << (form.skipBits + form.runBits) | code.skip << form.runBits | (code.run - 1);
        const uint32_t size = form.bytes();
        for (uint32_t i = 0; i < size; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
        return size;
    }
    return 0;
}

size_t DecodeActiveTiles(const uint8_t* in, size_t size, RunCode& code)
{
    if (size == 0)
        return 0;
    for (const CodeForm& form : g_ActiveCodePage) {
        // The prefixes are distinct and together cover every first byte, so exactly one form
        // matches.
        if (uint32_t(in[0] >> (8 - form.prefixBits)) != form.prefix)
            continue;
        if (size < form.bytes())
            return 0;
        uint32_t value = 0;
        for (uint32_t i = 0; i < form.bytes(); ++i)
            value = value << 8 | in[i];
        code.skip = (value >> form.runBits) & ((1u << form.skipBits) - 1);
        code.run = (value & ((1u << form.runBits) - 1)) + 1;
        return form.bytes();
    }
    return 0;
}

void RunCodeWriter::inactive()
{
    if (mInactive) {
        ++mSkip;
        return;
    }
    appendCode();
    mSkip = 1;
    mRun = 0;
    mInactive = true;
}

void RunCodeWriter::active()
{
    if (mInactive) {
        mInactive = false;
        mRun = 1;
    } else {
        ++mRun;
    }
}

void RunCodeWriter::finish(hx::mem::MemoryAtomList& runs)
{
    if (mSkip || mRun) {
        // Trailing skips need a run to be encodable, so one active position is added. It lies past
        // the last position coded, and a reader following the same positions never asks for it.
        mRun = mRun ? mRun : 1;
        appendCode();
    }
    runs.push_back(mCodes.data(), static_cast<uint32_t>(mCodes.size()));
    mCodes.clear();
    mSkip = 0;
    mRun = 0;
    mInactive = true;
}

void RunCodeWriter::appendCode()
{
    uint8_t code[4];
    const size_t size = EncodeActiveTiles({mSkip, mRun}, code);
    mCodes.insert(mCodes.end(), code, code + size);
}

RunCodeReader::RunCodeReader(hx::mem::MemoryAtomList& runs) : mBytes(runs.length())
{
    // copying nothing into an empty vector would hand the list a null target
    if (!mBytes.empty())
        runs.pop_front(mBytes.data(), runs.length());
}

hx::ErrorID RunCodeReader::next(bool& active)
{
    // A decoded run is at least 1, so a single code is enough to leave the loop.
    while (mPending.skip == 0 && mPending.run == 0) {
        const size_t size = DecodeActiveTiles(mBytes.data() + mNext, mBytes.size() - mNext, mPending);
        if (size == 0)
            return hx::hx_WrongFormat;
        mNext += size;
    }
    active = mPending.skip == 0;
    if (active)
        --mPending.run;
    else
        --mPending.skip;
    return hx::NoError;
}

} // namespace service::bmp_processing
