#include "io/unix/InheritedQtPlatform.h"

#include "tools/SplitAt.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace hx::io {

namespace {

constexpr const char* cNetworkPlatforms[] = {"vnc", "webgl"};

// As Qt finds the plugin: by the name before the options, in any case.
bool servesOverTheNetwork(const std::string& platform)
{
    std::string name = platform.substr(0, platform.find(':'));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* network : cNetworkPlatforms)
        if (name == network)
            return true;
    return false;
}

} // namespace

std::optional<std::string> dropNetworkQtPlatformsForRoot()
{
    const char* value = std::getenv("QT_QPA_PLATFORM");
    if (::geteuid() != 0 || !value)
        return std::nullopt;
    std::string kept;
    std::string dropped;
    for (const std::string& platform : tools::splitAt(value, ';')) {
        if (servesOverTheNetwork(platform))
            dropped += (dropped.empty() ? "" : ", ") + platform;
        else if (!platform.empty()) // Qt skips an empty one
            kept += (kept.empty() ? "" : ";") + platform;
    }
    if (dropped.empty())
        return std::nullopt;
    const std::string why = dropped + " would serve root's windows over the network to anyone, without a password";
    if (kept.empty()) {
        ::unsetenv("QT_QPA_PLATFORM");
        return "QT_QPA_PLATFORM is not used: " + why;
    }
    ::setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
    return "QT_QPA_PLATFORM keeps only " + kept + ": " + why;
}

} // namespace hx::io
