#pragma once
// The version of the running product: a local singleton the start sets once and the domain
// model reads. Main thread.

#include "domainmodel/DomainObject.h"
#include "startup/VersionInfo.h"

namespace application::dm {

class ProductVersion : public DomainObjectTraits<1> {
public:
    static std::string type() { return "ProductVersion"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    void set(const melko::VersionInfo& version) { mVersion = version; }
    melko::VersionInfo fullVersion() const { return mVersion; }
    int32_t majorVersion() const { return mVersion.part(0); }

private:
    melko::VersionInfo mVersion;
};

} // namespace application::dm
