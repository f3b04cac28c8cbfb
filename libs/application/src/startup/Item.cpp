#include "startup/Item.h"

#include "tools/StringTools.h"

namespace melko {

SmartPtr<Item> Item::create(hx::ErrorID* error, const std::string& local, const std::string& remote,
                            const std::string& minVersion, const std::string& maxVersion, const Macros& macros)
{
    SmartPtr<Item> item(new Item);
    item->mMacros = macros;
    item->mLocal = local;
    item->mRemote = remote;
    // Update descriptions rely on the upper bound read like the lower one: "2.1" is 2.1.0.0.
    item->mMinVersion.initMin(minVersion.empty() ? "*" : minVersion);
    item->mMaxVersion.initMin(maxVersion.empty() ? "*" : maxVersion);
    hx::merge(error, local.empty() || remote.empty() ? hx::sl_ValueMissing : hx::NoError);
    return item;
}

void Item::takeVersionBounds(const VersionInfo& lower, const VersionInfo& upper)
{
    if (lower.isValid())
        mMinVersion = lower;
    if (upper.isValid())
        mMaxVersion = upper;
}

SmartPtr<Item> Item::expandedWith(const std::string& key, const std::string& value) const
{
    SmartPtr<Item> item(new Item(*this));
    item->mMacros[key] = value;
    item->mLocal = std::replace(mLocal, item->mMacros);
    item->mRemote = std::replace(mRemote, item->mMacros);
    return item;
}

} // namespace melko
