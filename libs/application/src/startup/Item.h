#pragma once
// melko::Item: one file of an update package (its local and remote name), the versions it
// accepts and the macro values of its package. Made by the update descriptions' reader;
// reference-counted and, once made, only read, so any thread may read it.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/VersionInfo.h"

#include <map>
#include <string>

namespace melko {

class Item : public hx::smart_ptr::Obj {
public:
    using Macros = std::map<std::string, std::string>;

    static constexpr const char* cOsMacro = "$(os)";
    static constexpr const char* cVersionMacro = "$(version)";
    static constexpr const char* cLocalrepositoryMacro = "$(localrepository)";
    static constexpr const char* cFlavorMacro = "$(flavor)";
    static constexpr const char* cPackagenameMacro = "$(packagename)";
    static constexpr const char* cDefaultLibPath = "$(localrepository)/Common/$(packagename)/$(flavor)/$(version)/";
    static constexpr const char* cDefaultAppEntryPath = "$(localrepository)/$(packagename)/$(flavor)/$(version)/";

    // Always an item. An empty local or remote name is merged into *error as sl_ValueMissing
    // (an earlier error stays). Both bounds are read as lower bounds ("2.1" is 2.1.0.0), an
    // empty one as "*".
    static SmartPtr<Item> create(hx::ErrorID* error, const std::string& local, const std::string& remote,
                                 const std::string& minVersion, const std::string& maxVersion, const Macros& macros);

    // The package's version takes the place of the item's own bounds, each only when valid.
    void takeVersionBounds(const VersionInfo& lower, const VersionInfo& upper);
    // A copy whose macro table also maps key to value and whose local and remote names are
    // expanded with that table.
    SmartPtr<Item> expandedWith(const std::string& key, const std::string& value) const;

    const std::string& local() const { return mLocal; }
    const std::string& remote() const { return mRemote; }
    const VersionInfo& minVersion() const { return mMinVersion; }
    const VersionInfo& maxVersion() const { return mMaxVersion; }
    const Macros& macros() const { return mMacros; }

private:
    Item() = default;

    std::string mLocal;
    std::string mRemote;
    VersionInfo mMinVersion;
    VersionInfo mMaxVersion;
    Macros mMacros;
};

} // namespace melko
