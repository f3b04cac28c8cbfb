#pragma once
// What the update search, the installer and the generation switch ask of the update service:
// the programs of a role and version range already present on this computer (findApps), the
// download of a role's setup with progress (updateApps), and cancelling the running download.
// Answers arrive later, on the update service's own thread. Looked up in the service
// repository under "UpdateService"; UpdateServiceImpl implements it.

#include "ErrorID.h"
#include "service/Service.h"
#include "startup/ProductEnums.h"
#include "startup/VersionInfo.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <string>
#include <utility>
#include <vector>

namespace service {

class IUpdateComponent {
public:
    virtual ~IUpdateComponent() = default;
    // Aborts every file download still under way; each reports hx_UserCanceldAction.
    virtual void cancelUpdate() = 0;
    // Whether every operation started has finished (false before the first one).
    virtual bool done() const = 0;

    // One program or setup found or fetched: the file to start, its version and the start
    // parameters the update description gives for its package.
    struct EntryPoint {
        std::string entry;
        melko::VersionInfo version;
        std::string startParams;

        // Paths and start parameters equal byte for byte; versions equal, or either any.
        bool operator==(const EntryPoint& other) const;
        bool operator!=(const EntryPoint& other) const { return !(*this == other); }
        bool empty() const { return entry.empty(); }
    };
};

class UpdateService : public Service {
public:
    static constexpr const char* cTypeName = "UpdateService";
    // Highest accepted version first, lowest second; both inclusive, "*" does not limit.
    using VersionRange = std::pair<melko::VersionInfo, melko::VersionInfo>;
    using Answer = boost::function<void(hx::ErrorID, const std::vector<IUpdateComponent::EntryPoint>&)>;
    // Bytes received and bytes total; the total is negative while the size is not known.
    using Progress = boost::function<void(long long, long long)>;

    // The versions of one generation: g.10000.0.0 as the upper bound, g.0.0.0 as the lower.
    static VersionRange generationRange(int32_t generation);

    virtual void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                          const Answer& answer) = 0;
    virtual void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                            const Answer& answer, const Progress& progress) = 0;
    virtual void cancelUpdates() = 0;
};

} // namespace service
