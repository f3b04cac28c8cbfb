#pragma once
// What a user needs of the product's periodic updater: the updates it knows, a search now,
// the installation of one of them with administrator rights where possible, and the version
// that runs. A local singleton of the main thread, implemented over the updater; answers
// arrive later on that thread.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "startup/VersionInfo.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace application::dm {

class ProductUpdates : public DomainObjectTraits<1> {
public:
    struct Entry {
        melko::VersionInfo version;
        std::string path;
        // The installer's own arguments, each one argument.
        std::vector<std::string> startParameters;
    };
    using Searched = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "ProductUpdates"; }
    std::string getType() const override { return type(); }

    virtual std::vector<Entry> getUpdates() const = 0;
    virtual void searchNow(const Searched& done) = 0;
    // Runs the entry's installer with its parameters followed by the extra ones.
    virtual void installUpdatesAsAdminIfPossible(const Entry& entry, const std::vector<std::string>& extra) = 0;
    virtual melko::VersionInfo runningVersion() const = 0;
};

} // namespace application::dm
