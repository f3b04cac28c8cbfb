#include "startup/Package.h"

#include "log/FullLog.h"

#include <algorithm>

namespace melko {

SmartPtr<Package::ItemList> Package::resolvePackage(hx::ErrorID* error) const
{
    SmartPtr<ItemList> list(new ItemList);
    std::vector<const Package*> path;
    size_t resolved = 0;
    resolveInto(*list, path, resolved, error);
    return list;
}

void Package::resolveInto(ItemList& list, std::vector<const Package*>& path, size_t& resolved,
                          hx::ErrorID* error) const
{
    if (++resolved > cMaxResolvedPackages) {
        if (resolved == cMaxResolvedPackages + 1)
            hx::FullLog(hx::LogError) << "the package dependencies need more than " << cMaxResolvedPackages
                                      << " packages; the rest is left out" << std::endl;
        hx::merge(error, hx::sl_DataContentError);
        return;
    }
    list.insert(list.end(), mItems.begin(), mItems.end());
    path.push_back(this);
    for (const SmartPtr<Package>& dependency : mDependencies) {
        if (!dependency)
            continue;
        if (std::find(path.begin(), path.end(), dependency.get()) != path.end() || path.size() >= cMaxDepth) {
            hx::FullLog(hx::LogError) << "the package dependencies form a cycle or nest too deep; the dependency "
                                      << "is left out" << std::endl;
            hx::merge(error, hx::sl_DataContentError);
            continue;
        }
        dependency->resolveInto(list, path, resolved, error);
    }
    path.pop_back();
}

} // namespace melko
