#pragma once
// Two-dimensional bit sets stored row by row in 32-bit words: screen tiles, client numbers,
// free slots of the pooled allocators. Every bit outside the logical size is kept clear, so
// rows can be combined, counted and searched a word at a time. Storage only ever grows.

#include "graphic/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hx {

class Region;

class BitArray {
public:
    class iterator;

    BitArray() = default;
    // `size` is (columns, rows); all bits clear.
    explicit BitArray(const Point& size);
    BitArray(const BitArray& other);
    BitArray(BitArray&& other) noexcept;
    BitArray& operator=(const BitArray& other);
    BitArray& operator=(BitArray&& other) noexcept;
    ~BitArray();

    int32_t width() const { return mSize.x; }
    int32_t height() const { return mSize.y; }
    const Point& size() const { return mSize; }
    // (words per row, rows allocated)
    const Point& physicalSize() const { return mPhysical; }

    // Single bits: the caller keeps x < width and y < height.
    bool IsSet(int32_t x, int32_t y) const { return (word(x >> 5, y) >> (x & 31)) & 1u; }
    // 1 when the bit was clear, else 0.
    int Set(uint32_t x, uint32_t y);
    // -1 when the bit was set, else 0.
    int Reset(uint32_t x, uint32_t y);

    // Areas are clipped to the logical size.
    void Set(const Rect& rect);
    void Reset(const Rect& rect);
    void Set(const Region& region);
    void Reset(const Region& region);
    // Clears and subtracts the bits cleared in row y from rowCounts[y]; answers the total.
    int ResetWCount(const Rect& rect, std::vector<int>& rowCounts);
    int ResetWCount(const Region& region, std::vector<int>& rowCounts);
    void Negate();

    // Changes the logical size; bits that fall outside are cleared (and counted into rowCounts
    // when counting). Answers the bits cleared when counting, else -1.
    int Resize(const Point& size, bool counting, std::vector<int>* rowCounts);

    // Combine rows of `other` into rows of this grid, columns from 0 up to the smaller width.
    void AssignUnion(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    // True when every combined word equalled the other's before; false for a common width of 0.
    bool AssignIntersect(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    void AssignSubtract(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    // Each tileWidth x tileHeight tile of `other` ORs one bit into this grid.
    void AssignDownsizedTiles(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount,
                              int32_t tileWidth, int32_t tileHeight);
    // Sets (y, x) for every set (x, y) of other; bits outside this grid are dropped.
    void assignRotated90(const BitArray& other);

    bool equals(const BitArray& other) const;
    bool equals(const Region& region) const;
    // One 1x1 rectangle per set bit.
    void GetRgn(Region& out) const;
    // The bounding box of the set bits, (width, height, 0, 0) when there are none.
    Rect GetRgnBox(int* count = nullptr) const;
    int countBits() const;

    // One bounding rectangle per group of rows separated by more than `gap` empty rows.
    static void getConcatenatedStripes(std::vector<Rect>& out, const BitArray& grid, unsigned gap);
    // The cells where a group of rows meets a group of columns (empty cells left out).
    static void getConcatenatedRects(std::vector<Rect>& out, const BitArray& grid, unsigned gap);

    // "logical size: <point>, physical size: <point>"
    std::string toString() const;
    bool checkConsistency() const { return true; }

    iterator begin() const;
    iterator end() const;

    // Word `index` of row y; 0 outside the storage.
    uint32_t word(int32_t index, int32_t y) const
    {
        return (index < 0 || y < 0 || index >= mPhysical.x || y >= mPhysical.y) ? 0u : mWords[y * mPhysical.x + index];
    }
    int32_t wordsInWidth() const { return (mSize.x + 31) >> 5; }

private:
    friend class StatBitArray;

    uint32_t* rowWords(int32_t y) { return mWords + static_cast<size_t>(y) * mPhysical.x; }
    // Applies `op` to the words of rows [row, row + rows) and of `other` from otherRow, up to
    // the common width; answers the changed bits, per row into rowCounts (added with `sign`).
    template <class Op>
    int combine(int32_t row, const BitArray& other, int32_t otherRow, int32_t rows, Op op,
                std::vector<int>* rowCounts, int sign);
    int changeRect(const Rect& rect, bool set, std::vector<int>* rowCounts, int sign);

    uint32_t* mWords = nullptr;
    Point mSize;
    Point mPhysical;
};

// Walks the set bits row by row, left to right; the end is (0, height).
class BitArray::iterator {
public:
    iterator(const Point& start, const BitArray& grid);

    iterator& operator++();
    const Point& position() const { return mPos; }
    int32_t x() const { return mPos.x; }
    int32_t y() const { return mPos.y; }
    bool atEnd() const { return mPos.y >= mGrid->height(); }
    friend bool operator==(const iterator& a, const iterator& b) { return a.mPos == b.mPos; }
    friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

private:
    const BitArray* mGrid;
    Point mPos;
};

// A bit grid that keeps the number of set bits per row and in total.
class StatBitArray {
public:
    StatBitArray() = default;
    explicit StatBitArray(const Point& size);
    StatBitArray& operator=(const BitArray& other);
    StatBitArray& operator=(const StatBitArray& other) = default;
    StatBitArray(const StatBitArray& other) = default;

    const BitArray& grid() const { return mBits; }
    int32_t width() const { return mBits.width(); }
    int32_t height() const { return mBits.height(); }
    bool IsSet(int32_t x, int32_t y) const { return mBits.IsSet(x, y); }
    int count() const { return mSumSetPositions; }
    int rowCount(int32_t y) const { return mRowCounts[y]; }

    int Set(uint32_t x, uint32_t y);
    int Reset(uint32_t x, uint32_t y);
    int Reset(int32_t x, int32_t y) { return Reset(static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }
    // Answers the new total of set bits.
    int Set(const Rect& rect);
    int Set(const Region& region);
    // Answers the bits cleared.
    int Reset(const Rect& rect);
    int Reset(const Region& region);
    void Reset();
    void Set();
    void Negate();
    // Answers the bits cleared.
    int Resize(const Point& size);

    // Answer the change of the total: bits newly set, or minus the bits cleared.
    int AssignUnion(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    int AssignIntersect(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    int AssignSubtract(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount);
    // Copies rows of a grid of the same width.
    int Assign(int32_t row, const StatBitArray& other, int32_t otherRow, int32_t rowCount);
    // Answers the bits newly set.
    int AssignDownsizedTiles(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount,
                             int32_t tileWidth, int32_t tileHeight);

    bool equals(const StatBitArray& other) const;
    // 1 when every set bit of other is set here (also when other has none), 0 when none is,
    // 2 when some are.
    int bitArrayInBitArray(const BitArray& other) const;
    // Recounts every row; false when a stored count is wrong.
    bool checkConsistency() const;

private:
    int adjustCounts(int changed) { return mSumSetPositions += changed, changed; }

    std::vector<int> mRowCounts;
    int mSumSetPositions = 0;
    BitArray mBits;
};

} // namespace hx
