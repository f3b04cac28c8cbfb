#pragma once
// hx::io::Icon: the icon of a file or program in 16x16 and 32x32 pixels, as raw pixel rows.
// Icons are shared through a process-wide cache, so that equal icons exist once. On this
// platform every path gets the standard icon, made from two bitmap files of the
// application's assets.
//
// The cache holds one reference of each icon it names, so that an icon's end is decided
// under the cache's lock: when the cache finds itself the only holder, the icon is unused and
// goes, and the next request builds a new one. An icon is thus never handed out while its
// destructor runs.

#include "graphic/Geometry.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace hx {
class Bitmap;
}

namespace hx::io {

class Path;

class Icon : public smart_ptr::Obj {
public:
    // At most one icon per hash, ordered by ascending hash.
    struct Compare4Hash {
        bool operator()(const Icon* a, const Icon* b) const { return a->mHash < b->mHash; }
    };
    using Key = std::pair<std::string, int32_t>;

    static SmartPtr<Icon> Create(const Path& path);
    static SmartPtr<Icon> Create(const std::string& file);
    // The icon of a running process; empty when there is no process of that id.
    static SmartPtr<Icon> Create(long processId);
    // The cached icon of that name and number while anybody but the cache holds it; an icon
    // found unused is dropped from the cache instead.
    static SmartPtr<Icon> Find(const std::string& name, int32_t number);
    // Enters the icon into both caches where its key and its hash are new; true when it was
    // new in both.
    static bool Insert(Icon* icon);

    // Size and pixels of the i-th image, the smaller size first; i below imageCount().
    Point GetIconSize(size_t i) const;
    const mem::MemoryAtomList& GetIconBmp(size_t i) const;
    size_t imageCount() const { return mImages.size(); }
    const std::string& name() const { return mName; }
    int32_t number() const { return mNumber; }
    // CRC-16 of the 32x32 pixels.
    uint16_t hash() const { return mHash; }

    // Leaves the hash cache (the map's lock first).
    ~Icon() override;

    // Both caches live as long as the process; the map's lock is always taken first.
    static threading::CreateLockableType<std::map<Key, SmartPtr<Icon>>>& mCachedIconTypes;
    static threading::CreateLockableType<std::set<Icon*, Compare4Hash>>& mCachedIconCrc;

private:
    Icon(std::string name, int32_t number);

    std::string mName;
    int32_t mNumber;
    std::map<Point, mem::MemoryAtomList> mImages;
    uint16_t mHash = 0;
};

// A bitmap loaded from the file; a black bitmap of `size` when the file cannot be read.
SmartPtr<Bitmap> CreateBitmap(const std::string& file, const Point& size);

} // namespace hx::io
