#include "io/Icon.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapFiles.h"
#include "io/Path.h"
#include "threading/linux/ProcessList.h"

#include <iterator>

namespace hx::io {

namespace {

const char* const kStandardName = "standard";
constexpr Point kLarge(32, 32);
constexpr Point kSmall(16, 16);

// The asset drawn into a black bitmap of exactly `size`, so that the icon always holds
// size.x * size.y pixels even when the file is of another size.
SmartPtr<Bitmap> standardBitmap(const std::string& file, const Point& size)
{
    SmartPtr<Bitmap> bitmap = CreateBitmap(file, size);
    if (bitmap->size() == size)
        return bitmap;
    SmartPtr<Bitmap> sized(new Bitmap(size.x, size.y, false, 0));
    sized->BitBltCopy(Point(0, 0), *bitmap, Rect(0, 0, bitmap->width(), bitmap->height()));
    return sized;
}

// The two standard bitmaps, loaded once per process.
const std::pair<SmartPtr<Bitmap>, SmartPtr<Bitmap>>& standardBitmaps()
{
    static const std::pair<SmartPtr<Bitmap>, SmartPtr<Bitmap>> bitmaps(
        standardBitmap("assets/StandardFileIcon32x32.bmp", kLarge),
        standardBitmap("assets/StandardFileIcon16x16.bmp", kSmall));
    return bitmaps;
}

} // namespace

// Never destroyed, so that icons the map still holds are not torn down in the middle of the
// process's static destruction.
threading::CreateLockableType<std::map<Icon::Key, SmartPtr<Icon>>>& Icon::mCachedIconTypes =
    *new threading::CreateLockableType<std::map<Icon::Key, SmartPtr<Icon>>>;
threading::CreateLockableType<std::set<Icon*, Icon::Compare4Hash>>& Icon::mCachedIconCrc =
    *new threading::CreateLockableType<std::set<Icon*, Icon::Compare4Hash>>;

Icon::Icon(std::string name, int32_t number) : mName(std::move(name)), mNumber(number) {}

Icon::~Icon()
{
    threading::LockableGuard types(&mCachedIconTypes);
    threading::LockableGuard hashes(&mCachedIconCrc);
    const auto hashed = mCachedIconCrc.find(this);
    if (hashed != mCachedIconCrc.end() && *hashed == this)
        mCachedIconCrc.erase(hashed);
}

SmartPtr<Icon> Icon::Create(const Path&)
{
    if (SmartPtr<Icon> cached = Find(kStandardName, 0))
        return cached;
    SmartPtr<Icon> icon(new Icon(kStandardName, 0));
    const auto& [large, small] = standardBitmaps();
    large->BitBlt(icon->mImages[kLarge], Rect(0, 0, kLarge.x, kLarge.y));
    small->BitBlt(icon->mImages[kSmall], Rect(0, 0, kSmall.x, kSmall.y));
    icon->mHash = icon->mImages[kLarge].crc16();
    Insert(icon.get());
    return icon;
}

SmartPtr<Icon> Icon::Create(const std::string& file)
{
    return Create(Path(file, true));
}

SmartPtr<Icon> Icon::Create(long processId)
{
    threading::ProcessList processes;
    if (processId >= 0)
        threading::GetProcessList(processes, processId);
    for (const threading::ProcessInfo& process : processes)
        if (process.mProcessId == processId)
            return Create(std::string(process.mFileName));
    return SmartPtr<Icon>();
}

SmartPtr<Icon> Icon::Find(const std::string& name, int32_t number)
{
    threading::LockableGuard lock(&mCachedIconTypes);
    const auto entry = mCachedIconTypes.find(Key(name, number));
    if (entry == mCachedIconTypes.end())
        return SmartPtr<Icon>();
    // Only the cache holds it, and only the cache could hand out a new reference: unused.
    if (entry->second->refCount() == 1) {
        mCachedIconTypes.erase(entry);
        return SmartPtr<Icon>();
    }
    return entry->second;
}

bool Icon::Insert(Icon* icon)
{
    threading::LockableGuard types(&mCachedIconTypes);
    threading::LockableGuard hashes(&mCachedIconCrc);
    const bool newKey = mCachedIconTypes.emplace(Key(icon->mName, icon->mNumber), SmartPtr<Icon>(icon)).second;
    const bool newHash = mCachedIconCrc.insert(icon).second;
    return newKey && newHash;
}

Point Icon::GetIconSize(size_t i) const
{
    return std::next(mImages.begin(), static_cast<long>(i))->first;
}

const mem::MemoryAtomList& Icon::GetIconBmp(size_t i) const
{
    return std::next(mImages.begin(), static_cast<long>(i))->second;
}

SmartPtr<Bitmap> CreateBitmap(const std::string& file, const Point& size)
{
    SmartPtr<Bitmap> bitmap = CreateBitmapFromFile(file, 1, 1, false);
    if (bitmap->hasBuffer())
        return bitmap;
    return SmartPtr<Bitmap>(new Bitmap(size.x, size.y, false, 0));
}

} // namespace hx::io
