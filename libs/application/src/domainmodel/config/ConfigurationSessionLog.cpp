// Where session logs go: a per-user folder, by default below the user's application storage.
// On a removable medium only drive-letter paths would be stored relative to the medium, so on
// this platform's "/" paths nothing is rewritten.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "io/Path.h"
#include "tools/AsciiCase.h"
#include "tools/StringTools.h"

#include <cctype>

namespace application::dm {

namespace {

const char* const cAppStartDrive = "%AppStartDrive%";

bool startsWithDriveLetter(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

} // namespace

std::string Configuration_w_Qt::modifyPathForMobileApp(const std::string& path) const
{
    const std::string& application = hx::io::Path::mApplicationDirectory;
    if (!startsWithDriveLetter(path) || !startsWithDriveLetter(application) ||
        hx::tools::asciiLower(path[0]) != hx::tools::asciiLower(application[0]))
        return path;
    return cAppStartDrive + (path.size() > 3 ? path.substr(3) : std::string());
}

std::string Configuration_w_Qt::getSessionLogPathInternal() const
{
    const std::string fallback =
        isUSBMode() ? modifyPathForMobileApp(
                          hx::io::Path(hx::io::Path::mApplicationDirectory, false).GetCanonicalPath() + "../Session History")
                    : hx::io::Path::mApplicationStorageDirectory + "quvenal Data/Session History";
    const std::string stored = std::str_trim(textIn(mUserSettings, "SessionLogLocation", fallback), " \n\r");
    // A medium-relative path of another platform cannot be resolved here.
    if (stored.empty() || stored.rfind(cAppStartDrive, 0) == 0)
        return fallback;
    return stored;
}

std::string Configuration_w_Qt::getSessionLogLocation() const
{
    return hx::io::Path(hx::io::expandEnvironmentStrings(getSessionLogPathInternal()), false).GetCanonicalPath();
}

void Configuration_w_Qt::setSessionLogLocation(const std::string& folder)
{
    const std::string path = isUSBMode() ? modifyPathForMobileApp(folder) : folder;
    change(mUserSettings, "SessionLogLocation", QString::fromUtf8(path.c_str()), getSessionLogPathInternal() != path);
}

} // namespace application::dm
