#pragma once
// melko::Package: an update package as the update descriptions list it, with its own items
// and the packages it depends on; resolved here into the flat list of all items it needs.
// Filled by the update subsystem, then only read.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Item.h"
#include "startup/ProductInfo.h"

#include <vector>

namespace melko {

class Package : public hx::smart_ptr::Obj {
public:
    using ItemList = hx::smart_ptr::CreatePtrType<std::vector<SmartPtr<Item>>>;
    // Resolving stops after this many packages (dependencies reached on several ways count
    // each time), so a description cannot make it run for ever.
    static constexpr size_t cMaxResolvedPackages = 10000;
    // Dependencies deeper than this are left out, which bounds the resolver's stack.
    static constexpr size_t cMaxDepth = 64;

    // The own items in order, then the resolved list of each dependency in order; an item
    // reached through several packages appears several times. A dependency on a package that
    // is being resolved already (a cycle) is left out and merged into *error as
    // sl_DataContentError, as is a list cut at cMaxResolvedPackages or cMaxDepth.
    SmartPtr<ItemList> resolvePackage(hx::ErrorID* error = nullptr) const;

    // Name, OS and flavour texts as the description gives them.
    ProductInfo mProduct;
    std::vector<SmartPtr<Item>> mItems;
    // The first of mItems, carrying the package's version as its bounds; empty without items.
    SmartPtr<Item> mFirstItem;
    // Start parameters of the package's program; set together with mFirstItem.
    std::string mStartParams;
    std::vector<SmartPtr<Package>> mDependencies;

private:
    void resolveInto(ItemList& list, std::vector<const Package*>& path, size_t& resolved, hx::ErrorID* error) const;
};

} // namespace melko
