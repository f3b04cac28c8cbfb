/*
 * Groups pixels into a fixed number of colour clouds and merges cheap neighbours when room runs
 * out. A pixel or another owner's cloud is looked up in a map sorted by ColorKey, joins a cloud or
 * takes one from the pool, and is answered with a pixel-set number that ReplaceCloud redirects
 * when clouds merge. A pass marks the clouds present at its start and ends by turning new and
 * merged ones into the palette update. Map, pool and number table all point into one store.
 * gShiftedColorTable has to be filled before keys are formed.
 */
#include "bitmap_compression/PixelClouds.h"

#include "bitmap_compression/MicroTile.h"
#include "graphic/Bitmap.h"
#include "log/FullLog.h"

#include <algorithm>
#include <ios>
#include <limits>

namespace service::bmp_processing {

int32_t addWithoutWrap(int32_t count, int32_t added)
{
    // Two 32-bit numbers always add up exactly in 64 bits, so clamping sees the true sum:
    // 2147483600 + 100 becomes 2147483647.
    const int64_t sum = static_cast<int64_t>(count) + added;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t gShiftedColorTable[256];

void InitializeShiftedColorTable()
{
    // Bit k of i moves to bit 4k: 5 (binary 101) becomes 0x101 and 255 becomes 0x11111111. The
    // gaps take the other two channels when ColorKey interleaves them.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t spread = 0;
        for (int bit = 0; bit < 8; ++bit)
            spread |= ((i >> bit) & 1u) << (4 * bit);
        gShiftedColorTable[i] = spread;
    }
}

namespace {

// Closer than this to the last cloud's colour a pixel joins it without a map search.
constexpr uint32_t kCloudsJoinLast = 49;
// A map cloud takes a pixel closer than this.
constexpr uint32_t kCloudsNearEnough = 50;
constexpr int kCloudsVisited = 3;
constexpr int kCloudsBuckets = 20;

} // namespace

uint32_t GivenOutColor(uint32_t color)
{
    return color == TRANSPARENT_STAMP || color == EMPTY_STAMP ? STAMP_REPLACEMENT : color;
}

// ---- PixelCloud

PixelCloud::PixelCloud(int32_t index) : mIndex(index), mFinalColor(TRANSPARENT_STAMP)
{
    mPixelSetNumbers.reserve(16);
}

void PixelCloud::addSums(const hx::RGBQUAD& color, int32_t times)
{
    mSums.red += times * static_cast<int32_t>(color.red());
    mSums.green += times * static_cast<int32_t>(color.green());
    mSums.blue += times * static_cast<int32_t>(color.blue());
    mSums.alpha += times * static_cast<int32_t>(color.fourth());
}

// Keeps four candidate colours. Free slots are last, so reaching one proves that the colour has no
// slot yet. When all four belong to other colours, the lightest is given up: with counts 5, 2, 9,
// 3 the second slot restarts at 1 with the new colour.
void PixelCloud::countTopColor(uint32_t color)
{
    int lightest = 0;
    for (int i = 0; i < kTopColors; ++i) {
        TopColor& slot = mTopColors[i];
        if (slot.count == 0) {
            slot = {1, color};
            return;
        }
        if (slot.color == color) {
            ++slot.count;
            return;
        }
        if (slot.count < mTopColors[lightest].count)
            lightest = i;
    }
    mTopColors[lightest] = {1, color};
}

void PixelCloud::Reset(const hx::RGBQUAD& color, bool edge, int number)
{
    mColor = color;
    mPixelSetNumbers.assign(1, number);
    mFinalColor = TRANSPARENT_STAMP;
    mExisting = false;
    mSums = {};
    addSums(color, 1);
    mTopColors = {};
    mTopColors[0] = {1, color};
    mEdgeCount = edge ? 1 : 0;
    mPixelCount = 1;
}

void PixelCloud::AddPixel(const hx::RGBQUAD& color, int edge)
{
    // mColor stays that of the first pixel: the map key was derived from it, and ReleaseCloud
    // finds the cloud by it.
    addSums(color, 1);
    mEdgeCount += edge;
    ++mPixelCount;
    countTopColor(color);
}

void PixelCloud::CopyFrom(const PixelCloud& other, int number)
{
    const int32_t index = mIndex;
    *this = other;
    mIndex = index;
    mPixelSetNumbers.assign(1, number);
    mFinalColor = TRANSPARENT_STAMP;
    mClass = UNRATED;
}

void PixelCloud::Merge(const PixelCloud& other)
{
    // A palette entry keeps the edge pixels of every tile merged into it; releases give back
    // only pixels.
    mEdgeCount = addWithoutWrap(mEdgeCount, other.mEdgeCount);
    mPixelCount += other.mPixelCount;
    mSums.red += other.mSums.red;
    mSums.green += other.mSums.green;
    mSums.blue += other.mSums.blue;
    mSums.alpha += other.mSums.alpha;
    for (const TopColor& incoming : other.mTopColors) {
        if (incoming.count <= 0)
            continue;
        // the lightest slot below the incoming count; a free slot is the lightest there is
        int target = -1;
        // With counts 9, 4, 2, 0 an incoming 3 takes the free slot; with 9, 4, 2, 1 it displaces
        // the 1; with 9, 4, 3, 3 it is dropped, as no slot is lighter.
        for (int i = 0; i < kTopColors; ++i) {
            const int32_t count = mTopColors[i].count;
            if (count < incoming.count && (target < 0 || count < mTopColors[target].count))
                target = i;
            if (count == 0)
                break;
        }
        if (target >= 0)
            mTopColors[target] = incoming;
    }
}

void PixelCloud::RemovePixels(int n, unsigned)
{
    // The sums lose the final colour n times, whatever exact colours those pixels had when added,
    // so they are approximate after a removal. The top colours keep their counts.
    addSums(mFinalColor, -n);
    mPixelCount -= n;
}

bool PixelCloud::AreTwoColorsCovering(int n) const
{
    std::array<int32_t, kTopColors> counts{};
    std::transform(mTopColors.begin(), mTopColors.end(), counts.begin(), [](const TopColor& t) { return t.count; });
    std::partial_sort(counts.begin(), counts.begin() + 2, counts.end(), std::greater<>());
    return static_cast<int64_t>(counts[0]) + counts[1] > n;
}

int PixelCloud::GetNumberColors() const
{
    return static_cast<int>(
        std::count_if(mTopColors.begin(), mTopColors.end(), [](const TopColor& t) { return t.count > 0; }));
}

// ---- SortedPixelClouds

struct SortedPixelClouds::Pair {
    CloudMap::iterator keeper;
    CloudMap::iterator away;
    Weight weight = std::numeric_limits<Weight>::max();
    bool valid = false;
};

namespace {

// The weight of merging a pair: the pixels that would change colour times how far they move.
// Counts reach millions in the adaptive palette and distances 3 x 255 x 255, so the product
// needs 64 bits.
uint64_t cloudsPairWeight(const PixelCloud& p, const PixelCloud& q)
{
    // The floor of 0 keeps a negative count from becoming a huge unsigned weight. 10 pixels beside
    // 4000 at squared distance 60 weigh 600.
    const int64_t lighter = std::max<int64_t>(0, std::min(p.mPixelCount, q.mPixelCount));
    return static_cast<uint64_t>(lighter) * hx::RGBQUAD::RgbSquareDistance(p.mColor, q.mColor);
}

} // namespace

SortedPixelClouds::SortedPixelClouds(int capacity) : mCapacity(std::max(2, capacity))
{
    // All clouds are built before pointers to them are taken, and mStore is not resized
    // afterwards; a reallocation would leave those pointers dangling.
    mStore.reserve(mCapacity);
    for (int32_t i = 0; i < mCapacity; ++i)
        mStore.emplace_back(i);
    for (PixelCloud& cloud : mStore)
        mPool.push_back(&cloud);
}

SortedPixelClouds::~SortedPixelClouds() = default;

PixelCloud* SortedPixelClouds::takeFromPool()
{
    // Entries below mUsed are handed out, the rest are free. One has to be free here, which the
    // insert methods ensure by packing a full map first.
    return mPool[mUsed++];
}

void SortedPixelClouds::giveToPool(PixelCloud* cloud)
{
    // The slot may still name another cloud in use. That does no harm, since a slot is rewritten
    // before it can be handed out again.
    mPool[--mUsed] = cloud;
}

int32_t SortedPixelClouds::newPixelSet(PixelCloud* cloud)
{
    const int32_t number = mNextPixelSet++;
    if (static_cast<size_t>(number) >= mPixelSets.size())
        mPixelSets.resize(std::max<size_t>(256, 2 * mPixelSets.size()), nullptr);
    mPixelSets[number] = cloud;
    return number;
}

PixelCloud* SortedPixelClouds::cloudOfPixelSet(int number) const
{
    if (number < 0 || number >= mNextPixelSet)
        return nullptr;
    return mPixelSets[number];
}

PixelCloud* SortedPixelClouds::CreateCloud(const hx::RGBQUAD& color, bool edge)
{
    PixelCloud* cloud = takeFromPool();
    cloud->Reset(color, edge, newPixelSet(cloud));
    return cloud;
}

PixelCloud* SortedPixelClouds::CopyCloud(const PixelCloud& other)
{
    PixelCloud* cloud = takeFromPool();
    cloud->CopyFrom(other, newPixelSet(cloud));
    return cloud;
}

void SortedPixelClouds::ReplaceCloud(PixelCloud* old, PixelCloud* keeper)
{
    for (const int32_t number : old->mPixelSetNumbers) {
        mPixelSets[number] = keeper;
        keeper->mPixelSetNumbers.push_back(number);
    }
    // The remap notes a pixel-set number, not the keeper's index, because the keeper may itself be
    // merged away later in the pass. If 7 goes into 12 and 12 then into 40, the number noted for 7
    // is redirected with 12's others and resolves to 40. A keeper from before the pass may have no
    // number yet and gets one here.
    if (old->mExisting && static_cast<size_t>(old->mIndex) < mIndexRemap.size()) {
        if (keeper->mPixelSetNumbers.empty())
            keeper->mPixelSetNumbers.push_back(newPixelSet(keeper));
        mIndexRemap[old->mIndex] = keeper->mPixelSetNumbers.front();
    }
    if (mLastCloud == old)
        mLastCloud = keeper;
    old->mExisting = false;
    old->mClass = PixelCloud::UNRATED;
    // GetNumberPixels sums the whole store, so a merged cloud has to drop the count its keeper
    // took over.
    old->mPixelCount = 0;
    old->mEdgeCount = 0;
    old->mPixelSetNumbers.clear();
    giveToPool(old);
}

void SortedPixelClouds::ReleaseCloud(PixelCloud* cloud)
{
    // only a cloud in use goes back: a second release would hand one cloud out twice
    const auto entry = mMap.find(ColorKey(cloud->mColor));
    if (entry == mMap.end() || entry->second != cloud)
        return;
    mMap.erase(entry);
    if (mLastCloud == cloud)
        mLastCloud = nullptr;
    giveToPool(cloud);
}

// Merge has to come first: ReplaceCloud zeroes the counts that Merge reads.
void SortedPixelClouds::MergeInternalClouds(CloudMap::iterator keeper, PixelCloud* other)
{
    keeper->second->Merge(*other);
    ReplaceCloud(other, keeper->second);
}

void SortedPixelClouds::MergeExternalClouds(CloudMap::iterator keeper, const PixelCloud* other)
{
    keeper->second->Merge(*other);
}

int SortedPixelClouds::InsertPixel(unsigned color, int edge)
{
    const uint32_t color24 = color & 0xffffff;
    PixelCloud* cloud = nullptr;
    // The shortcut spares runs of equal or similar pixels the map search. mLastColor changes only
    // when a search is made.
    if (mLastCloud &&
        (color == mLastColor || hx::RGBQUAD::RgbSquareDistance(mLastCloud->mColor, color24) <= kCloudsJoinLast)) {
        cloud = mLastCloud;
    } else {
        mLastColor = color;
        const uint32_t key = ColorKey(color);
        const auto found = FindNearestCloud(color, key);
        if (found == mMap.end()) {
            // Packing has to free a cloud before CreateCloud draws from the pool. The key is known
            // to be absent, because FindNearestCloud would have returned its cloud.
            if (static_cast<int32_t>(mMap.size()) >= mCapacity)
                PackClouds(kPackThreshold, 1);
            cloud = CreateCloud(color24, edge != 0);
            mMap.emplace(key, cloud);
            mLastCloud = cloud;
            return cloud->firstPixelSet();
        }
        cloud = found->second;
    }
    mLastCloud = cloud;
    cloud->AddPixel(color24, edge);
    return cloud->firstPixelSet();
}

SortedPixelClouds::CloudMap::iterator SortedPixelClouds::FindNearestCloud(unsigned color, unsigned key)
{
    if (mMap.empty())
        return mMap.end();
    auto visit = mMap.begin();
    if (mMap.size() > static_cast<size_t>(kCloudsVisited)) {
        // Starts at the greatest key not above the wanted one, so an exact match is the first
        // cloud visited, and up to two higher neighbours follow. Similar colours can lie far apart
        // in key order, so a nearer cloud elsewhere may be missed.
        visit = mMap.upper_bound(key);
        if (visit != mMap.begin())
            --visit;
    }
    const uint32_t color24 = color & 0xffffff;
    auto nearest = mMap.end();
    uint32_t nearestDistance = std::numeric_limits<uint32_t>::max();
    for (int n = 0; n < kCloudsVisited && visit != mMap.end(); ++n, ++visit) {
        if (visit->first == key)
            return visit;
        const uint32_t distance = hx::RGBQUAD::RgbSquareDistance(visit->second->mColor, color24);
        if (distance < nearestDistance) {
            nearest = visit;
            nearestDistance = distance;
        }
    }
    return nearestDistance < kCloudsNearEnough ? nearest : mMap.end();
}

int SortedPixelClouds::InsertPixelSet(const PixelCloud& other)
{
    const uint32_t key = ColorKey(other.mColor);
    const auto found = mMap.find(key);
    if (found != mMap.end()) {
        PixelCloud* cloud = found->second;
        mLastCloud = cloud;
        if (cloud->mPixelSetNumbers.empty())
            cloud->mPixelSetNumbers.push_back(newPixelSet(cloud));
        MergeExternalClouds(found, &other);
        return cloud->firstPixelSet();
    }
    if (static_cast<int32_t>(mMap.size()) >= mCapacity)
        PackClouds(kPackThreshold, mCapacity / 2);
    PixelCloud* cloud = CopyCloud(other);
    mMap.emplace(key, cloud);
    mLastCloud = cloud;
    return cloud->firstPixelSet();
}

void SortedPixelClouds::RemovePixels(int index, int n, unsigned color)
{
    if (index < 0 || index >= mCapacity)
        return;
    PixelCloud& cloud = mStore[index];
    cloud.RemovePixels(n, color);
    if (cloud.mPixelCount <= 0)
        ReleaseCloud(&cloud);
}

SortedPixelClouds::CloudMap::iterator SortedPixelClouds::mergePair(const Pair& pair)
{
    // The pointer is read before the erase invalidates pair.away. pair.keeper survives, since
    // erasing from a std::map affects only iterators to the erased element.
    PixelCloud* away = pair.away->second;
    mMap.erase(pair.away);
    MergeInternalClouds(pair.keeper, away);
    return pair.keeper;
}

void SortedPixelClouds::PackClouds(unsigned threshold, int requiredMerges)
{
    // The histogram divides by the threshold, so it must not be 0.
    packWithThreshold(std::max(1u, threshold), requiredMerges);
}

// Walks the map in key order, weighing each cloud against its next two neighbours and merging a
// pair at or below the threshold on the spot. If too few merged, it merges the lightest pair seen
// or walks again with a higher threshold. A walk that ends right after a merge returns at once, so
// a caller asking for several can rely on one.
void SortedPixelClouds::packWithThreshold(Weight threshold, int requiredMerges)
{
    if (mMap.size() < 2)
        return;
    // the lighter cloud of a pair is merged away, the second one on equal counts
    const auto pairOf = [](CloudMap::iterator p, CloudMap::iterator q) {
        const bool firstGoes = p->second->mPixelCount < q->second->mPixelCount;
        return Pair{firstGoes ? q : p, firstGoes ? p : q, cloudsPairWeight(*p->second, *q->second), true};
    };
    std::array<int, kCloudsBuckets> histogram{};
    int merges = 0;
    Pair best;
    auto a = mMap.begin();
    for (;;) {
        const auto b = std::next(a);
        const bool lastWindow = std::next(b) == mMap.end();
        const auto c = lastWindow ? b : std::next(b);
        const Pair ab = pairOf(a, b);
        const Pair ac = pairOf(a, c);
        for (const Pair* candidate : {&ab, &ac}) {
            if (candidate->weight < best.weight)
                best = *candidate;
        }
        if (best.valid && best.weight <= threshold) {
            const bool skipsB = best.away == a && best.keeper == c && c != b;
            const auto keeper = mergePair(best);
            ++merges;
            best = Pair{};
            if (lastWindow)
                return;
            // If a went into c, b lies before the keeper and has not been weighed against it, so
            // the walk resumes at b. Otherwise it resumes at the keeper, whose larger count
            // changes its weights.
            a = skipsB ? b : keeper;
            if (std::next(a) == mMap.end())
                return;
            continue;
        }
        if (requiredMerges > 1) {
            const Weight lightest = std::min(ab.weight, ac.weight);
            // Both weights exceed the threshold here, so bucket 0 stays empty: at threshold 500 a
            // weight of 1700 lands in bucket 3.
            ++histogram[static_cast<size_t>(std::min<Weight>(lightest / threshold, kCloudsBuckets - 1))];
        }
        if (lastWindow)
            break;
        a = b;
    }
    if (!best.valid || merges >= requiredMerges)
        return;
    if (requiredMerges == 1) {
        mergePair(best);
        return;
    }
    const int missing = requiredMerges - merges;
    int sum = 0;
    Weight factor = kCloudsBuckets;
    // Looks for the smallest multiple of the threshold that should bring the missing merges. With
    // 5 missing and buckets 1, 2, 3 holding 2, 1, 2, the sum reaches 5 at bucket 3, so the factor
    // is 4 and a threshold of 500 becomes 2000. If the buckets fall short, the factor stays 20.
    for (int bucket = 1; bucket < kCloudsBuckets - 1; ++bucket) {
        sum += histogram[bucket];
        if (sum >= missing) {
            factor = bucket + 1;
            break;
        }
    }
    packWithThreshold(factor * threshold, missing);
}

// The final colour comes from the cloud's first pixel; the top colours are not consulted.
void SortedPixelClouds::settleFinalColors()
{
    for (auto& entry : mMap)
        entry.second->mFinalColor = GivenOutColor(entry.second->mColor);
}

void SortedPixelClouds::UpdateMostPopularColor(bool pack, int requiredMerges)
{
    if (pack)
        PackClouds(kPackThreshold, requiredMerges);
    settleFinalColors();
}

void SortedPixelClouds::beginPass()
{
    mNextPixelSet = 0;
    std::fill(mPixelSets.begin(), mPixelSets.end(), nullptr);
    mIndexRemap.assign(mCapacity, -1);
    mUpdate.mTableColors.clear();
    mUpdate.mTileColors.clear();
    mUpdate.mMoves.clear();
    mLastCloud = nullptr;
    for (auto& entry : mMap) {
        PixelCloud& cloud = *entry.second;
        cloud.mExisting = true;
        cloud.mPixelSetNumbers.clear();
        cloud.mTopColors = {};
    }
}

void SortedPixelClouds::finishPass()
{
    const int surplus = static_cast<int>(mMap.size()) - mCapacity;
    // Packing has to precede both loops, since a merge can remove a new entry or add a move. Final
    // colours are settled next, because the update copies them.
    PackClouds(kPackThreshold, std::max(0, surplus));
    settleFinalColors();
    for (const auto& entry : mMap) {
        const PixelCloud& cloud = *entry.second;
        if (!cloud.mExisting)
            mUpdate.mTileColors.emplace(static_cast<uint32_t>(cloud.mIndex), cloud.mFinalColor);
    }
    for (int32_t p = 0; p < static_cast<int32_t>(mIndexRemap.size()); ++p) {
        const PixelCloud* keeper = cloudOfPixelSet(mIndexRemap[p]);
        if (keeper)
            mUpdate.mMoves.emplace_back(static_cast<uint8_t>(p), static_cast<uint8_t>(keeper->mIndex));
    }
}

void SortedPixelClouds::SetState(STATE state)
{
    if (state == PASS_RUNNING)
        beginPass();
    else if (state == PASS_FINISHED)
        finishPass();
    mState = state;
}

void SortedPixelClouds::ResetTileClouds()
{
    for (PixelCloud& cloud : mStore) {
        cloud.mExisting = false;
        // After releases the pool can list one cloud twice, so it is rebuilt from the store: entry
        // i is cloud i again.
        mPool[cloud.mIndex] = &cloud;
    }
    mUsed = 0;
    mNextPixelSet = 0;
    mMap.clear();
    mLastCloud = nullptr;
}

unsigned SortedPixelClouds::GetNumberPixels() const
{
    unsigned pixels = 0;
    for (const PixelCloud& cloud : mStore)
        pixels += static_cast<unsigned>(cloud.mPixelCount);
    return pixels;
}

bool SortedPixelClouds::ComparePixelCount(const PixelColorCount (&table)[255]) const
{
    bool same = true;
    const int rows = std::min<int>(mCapacity, 255);
    for (int i = 0; i < rows; ++i) {
        const PixelCloud& cloud = mStore[i];
        const PixelColorCount& record = table[i];
        // Compared in 64 bits, a negative count cannot match a large unsigned one: -1 stays
        // different from 4294967295.
        if (static_cast<int64_t>(record.count) != cloud.mPixelCount) {
            hx::FullLog(hx::LogError) << "expected " << record.count << " pixels, found " << cloud.mPixelCount
                                      << " instead!";
            same = false;
        }
        if (record.color != EMPTY_STAMP && record.color != cloud.mColor) {
            hx::FullLog(hx::LogError) << "expected color 0x" << std::hex << record.color << ", found color 0x"
                                      << cloud.mColor << " instead!";
            same = false;
        }
    }
    return same;
}

void SortedPixelClouds::Paint(hx::Bitmap& bitmap, int perRow, const hx::Point& swatch) const
{
    if (perRow <= 0 || swatch.y == 0)
        return;
    // Rounds up: 253 clouds at 16 to a row give 268 / 16 = 16 rows. The area for the full capacity
    // is cleared, but only clouds in the map are painted.
    const int rows = (mCapacity + perRow - 1) / perRow;
    bitmap.FillRect(hx::Rect(0, 0, perRow * swatch.x, rows * swatch.y), hx::RGBQUAD(0));
    int n = 0;
    for (const auto& entry : mMap) {
        const int x = (n % perRow) * swatch.x;
        const int y = (n / perRow) * swatch.y;
        bitmap.FillRect(hx::Rect(x, y, x + swatch.x, y + swatch.y), hx::RGBQUAD(entry.second->mFinalColor & 0xffffff));
        ++n;
    }
}

} // namespace service::bmp_processing
