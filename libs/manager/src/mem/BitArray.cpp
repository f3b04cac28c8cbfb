#include "mem/BitArray.h"
#include "log/FullLog.h"

#include "graphic/Region.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hx {
namespace {

int popcount(uint32_t word) { return __builtin_popcount(word); }

// The bits of word `index` that lie below `width` columns.
uint32_t columnMask(int32_t index, int32_t width)
{
    const int64_t bitsInWord = int64_t{width} - int64_t{index} * 32;
    if (bitsInWord >= 32)
        return ~0u;
    return bitsInWord <= 0 ? 0u : (1u << bitsInWord) - 1u;
}

Rectlist regionRects(const Region& region)
{
    Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

} // namespace

BitArray::BitArray(const Point& size)
    : mSize(std::max(size.x, 0), std::max(size.y, 0)), mPhysical((mSize.x + 31) >> 5, mSize.y)
{
    const size_t words = static_cast<size_t>(mPhysical.x) * mPhysical.y;
    mWords = words ? new uint32_t[words]() : nullptr;
}

BitArray::BitArray(const BitArray& other) : mSize(other.mSize), mPhysical(other.mPhysical)
{
    const size_t words = static_cast<size_t>(mPhysical.x) * mPhysical.y;
    mWords = words ? new uint32_t[words] : nullptr;
    if (words)
        std::memcpy(mWords, other.mWords, words * sizeof(uint32_t));
}

BitArray::BitArray(BitArray&& other) noexcept
    : mWords(std::exchange(other.mWords, nullptr)), mSize(std::exchange(other.mSize, Point())),
      mPhysical(std::exchange(other.mPhysical, Point()))
{
}

BitArray& BitArray::operator=(const BitArray& other)
{
    if (this != &other) {
        BitArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BitArray& BitArray::operator=(BitArray&& other) noexcept
{
    std::swap(mWords, other.mWords);
    std::swap(mSize, other.mSize);
    std::swap(mPhysical, other.mPhysical);
    return *this;
}

BitArray::~BitArray() { delete[] mWords; }

int BitArray::Set(uint32_t x, uint32_t y)
{
    if (x >= static_cast<uint32_t>(mSize.x) || y >= static_cast<uint32_t>(mSize.y))
        return 0;
    uint32_t& w = rowWords(y)[x >> 5];
    const uint32_t bit = 1u << (x & 31);
    const int changed = (w & bit) ? 0 : 1;
    w |= bit;
    return changed;
}

int BitArray::Reset(uint32_t x, uint32_t y)
{
    if (x >= static_cast<uint32_t>(mSize.x) || y >= static_cast<uint32_t>(mSize.y))
        return 0;
    uint32_t& w = rowWords(y)[x >> 5];
    const uint32_t bit = 1u << (x & 31);
    const int changed = (w & bit) ? -1 : 0;
    w &= ~bit;
    return changed;
}

int BitArray::changeRect(const Rect& rect, bool set, std::vector<int>* rowCounts, int sign)
{
    const Rect area = rect.intersection(Rect(0, 0, mSize.x, mSize.y));
    if (area.isEmpty())
        return 0;
    int total = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint32_t* words = rowWords(y);
        int changed = 0;
        for (int32_t index = area.left >> 5; index <= (area.right - 1) >> 5; ++index) {
            const uint32_t mask = columnMask(index, area.right) & ~columnMask(index, area.left);
            const uint32_t old = words[index];
            words[index] = set ? (old | mask) : (old & ~mask);
            changed += popcount(old ^ words[index]);
        }
        if (rowCounts)
            (*rowCounts)[y] += sign * changed;
        total += changed;
    }
    return total;
}

void BitArray::Set(const Rect& rect) { changeRect(rect, true, nullptr, 0); }
void BitArray::Reset(const Rect& rect) { changeRect(rect, false, nullptr, 0); }

void BitArray::Set(const Region& region)
{
    for (const Rect& rect : regionRects(region))
        Set(rect);
}

void BitArray::Reset(const Region& region)
{
    for (const Rect& rect : regionRects(region))
        Reset(rect);
}

int BitArray::ResetWCount(const Rect& rect, std::vector<int>& rowCounts)
{
    return changeRect(rect, false, &rowCounts, -1);
}

int BitArray::ResetWCount(const Region& region, std::vector<int>& rowCounts)
{
    int total = 0;
    for (const Rect& rect : regionRects(region))
        total += ResetWCount(rect, rowCounts);
    return total;
}

void BitArray::Negate()
{
    for (int32_t y = 0; y < mSize.y; ++y) {
        uint32_t* words = rowWords(y);
        for (int32_t index = 0; index < wordsInWidth(); ++index)
            words[index] = ~words[index] & columnMask(index, mSize.x);
    }
}

int BitArray::Resize(const Point& requested, bool counting, std::vector<int>* rowCounts)
{
    const Point size(std::max(requested.x, 0), std::max(requested.y, 0));
    Point physical = mPhysical;
    if (int64_t{mPhysical.x} * 32 < size.x)
        physical.x = std::max((size.x + 31) >> 5, std::min(mPhysical.x * 3 / 2, mPhysical.x + 16));
    if (mPhysical.y < size.y)
        physical.y = std::max(size.y, std::min(mPhysical.y * 3 / 2, mPhysical.y + 256));
    if (physical != mPhysical) {
        auto* words = new uint32_t[static_cast<size_t>(physical.x) * physical.y]();
        // A grid without columns has rows but no storage: nothing to copy.
        for (int32_t y = 0; mPhysical.x > 0 && y < mPhysical.y; ++y)
            std::memcpy(words + static_cast<size_t>(y) * physical.x, rowWords(y), mPhysical.x * sizeof(uint32_t));
        delete[] mWords;
        mWords = words;
        mPhysical = physical;
    }
    std::vector<int>* counts = counting ? rowCounts : nullptr;
    int cleared = changeRect(Rect(size.x, 0, mSize.x, mSize.y), false, counts, -1);
    cleared += changeRect(Rect(0, size.y, std::min(size.x, mSize.x), mSize.y), false, counts, -1);
    mSize = size;
    return counting ? cleared : -1;
}

template <class Op>
int BitArray::combine(int32_t row, const BitArray& other, int32_t otherRow, int32_t rows, Op op,
                      std::vector<int>* rowCounts, int sign)
{
    const int32_t commonWidth = std::min(mSize.x, other.mSize.x);
    if (commonWidth <= 0 || row < 0)
        return 0;
    rows = std::min(rows, mSize.y - row);
    const int32_t words = (commonWidth + 31) >> 5;
    int total = 0;
    for (int32_t j = 0; j < rows; ++j) {
        uint32_t* mine = rowWords(row + j);
        int changed = 0;
        for (int32_t index = 0; index < words; ++index) {
            const uint32_t mask = columnMask(index, commonWidth);
            const uint32_t old = mine[index];
            mine[index] = op(old, other.word(index, otherRow + j) & mask, mask);
            changed += popcount(old ^ mine[index]);
        }
        if (rowCounts)
            (*rowCounts)[row + j] += sign * changed;
        total += changed;
    }
    return total;
}

namespace {

const auto unionOp = [](uint32_t mine, uint32_t theirs, uint32_t) { return mine | theirs; };
const auto intersectOp = [](uint32_t mine, uint32_t theirs, uint32_t) { return mine & theirs; };
const auto subtractOp = [](uint32_t mine, uint32_t theirs, uint32_t) { return mine & ~theirs; };

} // namespace

void BitArray::AssignUnion(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    combine(row, other, otherRow, std::min(rowCount, std::min(mSize.y, other.mSize.y)), unionOp, nullptr, 0);
}

bool BitArray::AssignIntersect(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    if (std::min(mSize.x, other.mSize.x) <= 0)
        return false;
    bool wasEqual = true;
    const auto compareAndIntersect = [&wasEqual](uint32_t mine, uint32_t theirs, uint32_t mask) {
        wasEqual = wasEqual && (mine & mask) == theirs;
        return mine & theirs;
    };
    combine(row, other, otherRow, std::min(rowCount, std::min(mSize.y, other.mSize.y)), compareAndIntersect,
            nullptr, 0);
    return wasEqual;
}

void BitArray::AssignSubtract(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    combine(row, other, otherRow, rowCount, subtractOp, nullptr, 0);
}

void BitArray::AssignDownsizedTiles(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount,
                                    int32_t tileWidth, int32_t tileHeight)
{
    if (tileWidth <= 0 || tileHeight <= 0 || otherRow < 0)
        return;
    for (iterator it(Point(0, otherRow), other); !it.atEnd() && it.y() < otherRow + rowCount; ++it)
        Set(static_cast<uint32_t>(it.x() / tileWidth), static_cast<uint32_t>(row + (it.y() - otherRow) / tileHeight));
}

void BitArray::assignRotated90(const BitArray& other)
{
    for (iterator it = other.begin(); !it.atEnd(); ++it)
        Set(static_cast<uint32_t>(it.y()), static_cast<uint32_t>(it.x()));
}

bool BitArray::equals(const BitArray& other) const
{
    if (mSize != other.mSize)
        return false;
    for (int32_t y = 0; y < mSize.y; ++y)
        for (int32_t index = 0; index < wordsInWidth(); ++index)
            if (word(index, y) != other.word(index, y))
                return false;
    return true;
}

bool BitArray::equals(const Region& region) const
{
    BitArray drawn(mSize);
    drawn.Set(region);
    return equals(drawn);
}

void BitArray::GetRgn(Region& out) const
{
    // Runs of neighbouring bits in a row cover the same pixels as their single bits.
    Rectlist runs;
    for (iterator it = begin(); !it.atEnd(); ++it) {
        if (!runs.empty() && runs.back().top == it.y() && runs.back().right == it.x())
            ++runs.back().right;
        else
            runs.emplace_back(it.x(), it.y(), it.x() + 1, it.y() + 1);
    }
    out.SetRectsRgn(runs);
}

Rect BitArray::GetRgnBox(int* count) const
{
    Rect box(mSize.x, mSize.y, 0, 0);
    int bits = 0;
    for (int32_t y = 0; y < mSize.y; ++y) {
        for (int32_t index = 0; index < wordsInWidth(); ++index) {
            const uint32_t w = word(index, y);
            if (!w)
                continue;
            bits += popcount(w);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y + 1);
            box.left = std::min(box.left, index * 32 + __builtin_ctz(w));
            box.right = std::max(box.right, index * 32 + 32 - __builtin_clz(w));
        }
    }
    if (count)
        *count = bits;
    return box;
}

int BitArray::countBits() const
{
    int bits = 0;
    for (int32_t y = 0; y < mSize.y; ++y)
        for (int32_t index = 0; index < wordsInWidth(); ++index)
            bits += popcount(word(index, y));
    return bits;
}

void BitArray::getConcatenatedStripes(std::vector<Rect>& out, const BitArray& grid, unsigned gap)
{
    out.clear();
    Rect current;
    for (iterator it = grid.begin(); !it.atEnd(); ++it) {
        const int32_t x = it.x();
        const int32_t y = it.y();
        if (current.isEmpty()) {
            current = Rect(x, y, x + 1, y + 1);
        } else if (static_cast<uint32_t>(current.bottom) + gap < static_cast<uint32_t>(y)) {
            out.push_back(current);
            current = Rect(x, y, x + 1, y + 1);
        } else {
            current = Rect(std::min(current.left, x), std::min(current.top, y), std::max(current.right, x + 1),
                           std::max(current.bottom, y + 1));
        }
    }
    if (!current.isEmpty())
        out.push_back(current);
}

void BitArray::getConcatenatedRects(std::vector<Rect>& out, const BitArray& grid, unsigned gap)
{
    std::vector<Rect> rows;
    getConcatenatedStripes(rows, grid, gap);
    BitArray transposed(Point(grid.height(), grid.width()));
    transposed.assignRotated90(grid);
    std::vector<Rect> columns;
    getConcatenatedStripes(columns, transposed, gap);
    out.clear();
    for (const Rect& p : rows) {
        for (const Rect& q : columns) {
            Rect cell;
            cell.left = std::max(p.left, q.top);
            cell.top = std::max(p.top, q.left);
            cell.right = std::max(std::min(q.bottom, p.right), cell.left);
            cell.bottom = std::max(std::min(q.right, p.bottom), cell.top);
            if (!cell.isEmpty())
                out.push_back(cell);
        }
    }
}

std::string BitArray::toString() const
{
    return "logical size: " + mSize.toString() + ", physical size: " + mPhysical.toString();
}

BitArray::iterator BitArray::begin() const { return iterator(Point(0, 0), *this); }
BitArray::iterator BitArray::end() const { return iterator(Point(0, mSize.y), *this); }

BitArray::iterator::iterator(const Point& start, const BitArray& grid)
    : mGrid(&grid), mPos(std::max(start.x, 0), std::min(std::max(start.y, 0), grid.height()))
{
    if (atEnd())
        mPos.x = 0;
    else if (mPos.x >= grid.width() || !grid.IsSet(mPos.x, mPos.y))
        ++*this;
}

BitArray::iterator& BitArray::iterator::operator++()
{
    const int32_t height = mGrid->height();
    const int32_t words = mGrid->wordsInWidth();
    if (mPos.y >= height) {
        mPos.x = 0;
        return *this;
    }
    int32_t index = 0;
    if (++mPos.x < mGrid->width()) {
        const uint32_t rest = mGrid->word(mPos.x >> 5, mPos.y) >> (mPos.x & 31);
        if (rest) {
            mPos.x += __builtin_ctz(rest);
            return *this;
        }
        index = (mPos.x >> 5) + 1;
    } else {
        ++mPos.y;
    }
    for (; mPos.y < height; ++mPos.y, index = 0) {
        for (; index < words; ++index) {
            if (const uint32_t w = mGrid->word(index, mPos.y)) {
                mPos.x = index * 32 + __builtin_ctz(w);
                return *this;
            }
        }
    }
    mPos = Point(0, height);
    return *this;
}

// ---- counted grid ----

StatBitArray::StatBitArray(const Point& size) : mRowCounts(std::max(size.y, 0), 0), mBits(size) {}

StatBitArray& StatBitArray::operator=(const BitArray& other)
{
    if (&other == &mBits) {
        const BitArray copy = other;
        return *this = copy;
    }
    mRowCounts.assign(other.height(), 0);
    mSumSetPositions = 0;
    mBits.Resize(other.size(), false, nullptr);
    mBits.changeRect(Rect(0, 0, mBits.width(), mBits.height()), false, nullptr, 0);
    AssignUnion(0, other, 0, other.height());
    return *this;
}

int StatBitArray::Set(uint32_t x, uint32_t y)
{
    const int changed = mBits.Set(x, y);
    if (changed)
        mRowCounts[y] += changed;
    return adjustCounts(changed);
}

int StatBitArray::Reset(uint32_t x, uint32_t y)
{
    const int changed = mBits.Reset(x, y);
    if (changed)
        mRowCounts[y] += changed;
    return adjustCounts(changed);
}

int StatBitArray::Set(const Rect& rect)
{
    adjustCounts(mBits.changeRect(rect, true, &mRowCounts, 1));
    return mSumSetPositions;
}

int StatBitArray::Set(const Region& region)
{
    for (const Rect& rect : regionRects(region))
        Set(rect);
    return mSumSetPositions;
}

int StatBitArray::Reset(const Rect& rect) { return -adjustCounts(-mBits.changeRect(rect, false, &mRowCounts, -1)); }

int StatBitArray::Reset(const Region& region)
{
    int cleared = 0;
    for (const Rect& rect : regionRects(region))
        cleared += Reset(rect);
    return cleared;
}

void StatBitArray::Reset()
{
    const Point physical = mBits.physicalSize();
    if (mBits.mWords)
        std::memset(mBits.mWords, 0, static_cast<size_t>(physical.x) * physical.y * sizeof(uint32_t));
    std::fill(mRowCounts.begin(), mRowCounts.end(), 0);
    mSumSetPositions = 0;
}

void StatBitArray::Set()
{
    mBits.Set(Rect(0, 0, width(), height()));
    std::fill(mRowCounts.begin(), mRowCounts.end(), width());
    mSumSetPositions = width() * height();
}

void StatBitArray::Negate()
{
    mBits.Negate();
    for (int& count : mRowCounts)
        count = width() - count;
    mSumSetPositions = width() * height() - mSumSetPositions;
}

int StatBitArray::Resize(const Point& size)
{
    // The counts of rows that fall away take their cleared bits before the vector shrinks.
    const size_t rows = static_cast<size_t>(std::max(size.y, 0));
    if (rows > mRowCounts.size())
        mRowCounts.resize(rows, 0);
    const int cleared = mBits.Resize(size, true, &mRowCounts);
    mRowCounts.resize(rows);
    mSumSetPositions -= cleared;
    return cleared;
}

int StatBitArray::AssignUnion(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    return adjustCounts(mBits.combine(row, other, otherRow, rowCount, unionOp, &mRowCounts, 1));
}

int StatBitArray::AssignIntersect(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    return adjustCounts(-mBits.combine(row, other, otherRow, rowCount, intersectOp, &mRowCounts, -1));
}

int StatBitArray::AssignSubtract(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount)
{
    return adjustCounts(-mBits.combine(row, other, otherRow, rowCount, subtractOp, &mRowCounts, -1));
}

int StatBitArray::Assign(int32_t row, const StatBitArray& other, int32_t otherRow, int32_t rowCount)
{
    if (std::min(width(), other.width()) <= 0 || otherRow + rowCount == 0)
        return 0;
    // Copying may set and clear bits in one word: count the row afresh instead of the changes.
    const auto copyOp = [](uint32_t mine, uint32_t theirs, uint32_t mask) { return (mine & ~mask) | theirs; };
    const int32_t rows = std::max(0, std::min(rowCount, height() - row));
    mBits.combine(row, other.grid(), otherRow, rows, copyOp, nullptr, 0);
    int change = 0;
    for (int32_t y = row; y < row + rows; ++y) {
        int recount = 0;
        for (int32_t index = 0; index < mBits.wordsInWidth(); ++index)
            recount += popcount(mBits.word(index, y));
        change += recount - mRowCounts[y];
        mRowCounts[y] = recount;
    }
    return adjustCounts(change);
}

int StatBitArray::AssignDownsizedTiles(int32_t row, const BitArray& other, int32_t otherRow, int32_t rowCount,
                                       int32_t tileWidth, int32_t tileHeight)
{
    if (tileWidth <= 0 || tileHeight <= 0 || otherRow < 0)
        return 0;
    int newlySet = 0;
    for (BitArray::iterator it(Point(0, otherRow), other); !it.atEnd() && it.y() < otherRow + rowCount; ++it)
        newlySet += Set(static_cast<uint32_t>(it.x() / tileWidth),
                        static_cast<uint32_t>(row + (it.y() - otherRow) / tileHeight));
    return newlySet;
}

bool StatBitArray::equals(const StatBitArray& other) const
{
    return mBits.size() == other.mBits.size() && mSumSetPositions == other.mSumSetPositions &&
           mRowCounts == other.mRowCounts && mBits.equals(other.mBits);
}

int StatBitArray::bitArrayInBitArray(const BitArray& other) const
{
    bool anyCovered = false;
    bool anyMissing = false;
    const int32_t rows = std::max(height(), other.height());
    const int32_t words = std::max(mBits.wordsInWidth(), other.wordsInWidth());
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t index = 0; index < words; ++index) {
            const uint32_t theirs = other.word(index, y);
            const uint32_t mine = mBits.word(index, y);
            anyCovered = anyCovered || (theirs & mine);
            anyMissing = anyMissing || (theirs & ~mine);
        }
    }
    if (!anyMissing)
        return 1;
    return anyCovered ? 2 : 0;
}

bool StatBitArray::checkConsistency() const
{
    int sum = 0;
    for (int32_t y = height() - 1; y >= 0; --y) {
        int recount = 0;
        for (int32_t index = 0; index < mBits.wordsInWidth(); ++index)
            recount += popcount(mBits.word(index, y));
        if (recount != mRowCounts[y]) {
            FullLog(LogError) << "pixelInRow: " << recount << ", current: " << mRowCounts[y] << " at row = " << y
                              << std::endl;
            return false;
        }
        sum += recount;
    }
    if (sum == mSumSetPositions)
        return true;
    FullLog(LogError) << "sumPixels: " << sum << ", mSumSetPositions: " << mSumSetPositions << std::endl;
    return false;
}

} // namespace hx
