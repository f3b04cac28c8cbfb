#pragma once
// A set of pixels of a W x H block (a tile), one bit per pixel in 64-bit words: pixel (x, y) is
// number y * W + x, kept in bit n % 64 of word n / 64. The operations that take or paint a
// tile's pixels read it to learn which pixels they touch.

#include <array>
#include <bitset>
#include <cstdint>

namespace hx {
class Region;
}

namespace service {

template <int W, int H> class PixelMask {
    static_assert(W * H % 64 == 0, "a mask is made of whole 64-bit words");

public:
    static constexpr int kPixels = W * H;
    static constexpr int kWords = kPixels / 64;

    // The one mask that names every pixel. Painting and intake recognise it by its address
    // and take their whole-row paths without counting bits.
    static const PixelMask g_allSet;

    constexpr PixelMask() = default;

    static constexpr PixelMask filled()
    {
        PixelMask mask;
        for (auto& word : mask.mWords)
            word = ~uint64_t{0};
        return mask;
    }

    constexpr bool test(int n) const { return (mWords[n / 64] >> (n % 64)) & 1; }
    constexpr bool test(int x, int y) const { return test(y * W + x); }
    void set(int n) { mWords[n / 64] |= uint64_t{1} << (n % 64); }
    void set(int x, int y) { set(y * W + x); }
    void reset(int n) { mWords[n / 64] &= ~(uint64_t{1} << (n % 64)); }
    void clear() { mWords.fill(0); }

    int count() const
    {
        int n = 0;
        for (const uint64_t word : mWords)
            n += static_cast<int>(std::bitset<64>(word).count());
        return n;
    }
    bool none() const { return count() == 0; }
    // Selects exactly the pixels of the region clipped to the block; answers the clipped area.
    // A region of one rectangle of the block's area selects every pixel wherever it lies.
    int AddMask(const hx::Region& region);
    // Every pixel selected: the shared mask itself, or any mask with all bits set.
    bool selectsAll() const { return this == &g_allSet || count() == kPixels; }

    const std::array<uint64_t, kWords>& words() const { return mWords; }
    std::array<uint64_t, kWords>& words() { return mWords; }

    friend bool operator==(const PixelMask& a, const PixelMask& b) { return a.mWords == b.mWords; }
    friend bool operator!=(const PixelMask& a, const PixelMask& b) { return !(a == b); }

private:
    std::array<uint64_t, kWords> mWords{};
};

// Constant-initialised, so it holds every bit before any code of the program runs.
template <int W, int H> const PixelMask<W, H> PixelMask<W, H>::g_allSet = PixelMask<W, H>::filled();

template <> int PixelMask<16, 16>::AddMask(const hx::Region& region);

} // namespace service
