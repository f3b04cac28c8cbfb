#pragma once
// melko::ProductInfo: a product, or a package of the update descriptions, named by five texts
// (application name, operating system, flavour, demand, update-information location); an
// empty text matches anything when products are compared. It also owns the layout of the
// local product repository: its roots, the folder of one component, clearing it, and the
// tool-folder macro of configured paths. A plain value; the static parts read only the
// environment and may run on any thread.
//
// Roots on this platform: the global root below the folder shared by all users
// (MELKO_SHARED_ROOT, else /var/lib/melko), the user root below the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), each followed by the maker folder and "/melko/".

#include "ErrorID.h"
#include "startup/ComponentInfo.h"
#include "startup/ProductEnums.h"

#include <string>

namespace melko {

class MelkoStartModeConfig;

class ProductInfo {
public:
    ProductInfo() = default;
    explicit ProductInfo(const MelkoStartModeConfig& config);
    ProductInfo(const std::string& company, const std::string& product, FLAVOUR flavour, const std::string& location);
    ProductInfo(const std::string& name, FLAVOUR flavour, DEMAND demand, const std::string& location);
    ProductInfo(const std::string& name, FLAVOUR flavour, const std::string& location);

    void init(const MelkoStartModeConfig& config);
    // Operating system := this system's name, the flavour's and the demand's names.
    void init(const std::string& name, FLAVOUR flavour, DEMAND demand, const std::string& location);
    void init(const std::string& name, const std::string& location);
    void init(const std::string& name, DEMAND demand, const std::string& location);

    void setApplicationName(const std::string& name) { mApplicationName = name; }
    void setOs(const std::string& os) { mOs = os; }
    void setFlavour(const std::string& flavour) { mFlavour = flavour; }
    void setDemand(const std::string& demand) { mDemand = demand; }
    // The printed name, "unknown DEMAND id (n)" for a value without one.
    void setDemand(DEMAND demand);
    // Every argument that is not empty replaces its field.
    void merge(const std::string& name, const std::string& os, const std::string& flavour);

    const std::string& getApplicationName() const { return mApplicationName; }
    const std::string& getOs() const { return mOs; }
    const std::string& getFlavour() const { return mFlavour; }
    const std::string& getDemand() const { return mDemand; }
    const std::string& getUpdateInfoLocation() const { return mUpdateInfoLocation; }

    // Each compared field equals its argument byte for byte, or one of the two is empty.
    bool equals(const std::string& name, const std::string& os, const std::string& flavour) const;
    bool equals(const std::string& name, const std::string& os, const std::string& flavour,
                const std::string& demand) const;

    static std::string createApplicationName(const std::string& company, const std::string& product);
    static FLAVOUR currentFlavour();

    // Roots; folders end with "/", the tools root does not.
    static std::string getGlobalRoot();
    static std::string getUserRoot();
    static std::string getToolsRoot();
    // The global root for an elevated process, else the user root.
    static std::string getRepositoryRoot();
    // The folder a root lies in and may not be left (the shared or the user's data folder).
    static std::string getRootBase(const std::string& root);

    // The folder of a component without its version; empty, after an error record, when the
    // name or the flavour is no plain folder name.
    static std::string getRepositoryLocationWoVersion(const std::string& name, const std::string& flavour,
                                                      const ComponentInfo& component, const std::string& root);
    // The folder of a component of this product, its version the last step (not for logging);
    // empty when this product's names are no plain folder names.
    std::string getRepositoryLocation(const ComponentInfo& component) const;

    // Replaces "%tool_directory%" (case-sensitive) by the tools root; nothing else is expanded
    // and the bytes of the path stay as they are.
    static std::string expandMelkoPath(const std::string& path);

    // Removes the global and the user root with their content (never through a symbolic
    // link); the first error of the two, or 0.
    static hx::ErrorID clearRepository();
    // Removes the artifact folders of one product in every flavour below the repository and
    // the user root; a folder that does not exist counts as removed.
    static hx::ErrorID clearRepository(const ProductInfo& product);

private:
    std::string mApplicationName;
    std::string mOs;
    std::string mFlavour;
    std::string mDemand;
    std::string mUpdateInfoLocation;
};

// Stores value into *target when there is a target and the value is not empty.
void ccSet(std::string* target, const std::string& value);

} // namespace melko
