#pragma once
// The run codes of a QUV8 layer stream. The positions a layer visits alternate between runs of
// inactive positions (no tile travels) and runs of active ones; a code carries one pair (skip
// count, run length): that many inactive positions followed by run length >= 1 active ones.
// A code takes 1, 2 or 4 bytes, most significant first, in the first of seven forms whose
// fields are wide enough; the largest pair is skip count 16383 with run length 16384.

#include "ErrorID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

struct RunCode {
    uint32_t skip = 0;
    uint32_t run = 1;
};

// Writes the code of the pair into `out` and answers its size in bytes, or 0 when no form
// carries the pair.
size_t EncodeActiveTiles(const RunCode& code, uint8_t out[4]);
// Reads a code from the `size` bytes at `in` and answers its size in bytes, or 0 when the
// bytes end inside it.
size_t DecodeActiveTiles(const uint8_t* in, size_t size, RunCode& code);

// Turns the sequence of visited positions of one layer into codes. Only the first code may
// have skip count 0; a layer ending with inactive positions ends with a code whose single
// active position lies beyond the layer and is never read.
class RunCodeWriter {
public:
    // Writers visit at most this many positions per layer, so that every skip count has a
    // code.
    static constexpr uint32_t kMaxPositions = 16383;

    void inactive();
    void active();
    // Ends the layer and appends its codes; a layer without positions appends nothing.
    void finish(hx::mem::MemoryAtomList& runs);

private:
    void appendCode();

    uint32_t mSkip = 0;
    uint32_t mRun = 0;
    bool mInactive = true;
    std::vector<uint8_t> mCodes;
};

// Tells for each visited position of a layer whether it is active, from the layer's codes.
class RunCodeReader {
public:
    // Takes the whole list.
    explicit RunCodeReader(hx::mem::MemoryAtomList& runs);

    // hx_WrongFormat when the codes end before the position.
    hx::ErrorID next(bool& active);

private:
    std::vector<uint8_t> mBytes;
    size_t mNext = 0;
    RunCode mPending{0, 0};
};

} // namespace service::bmp_processing
