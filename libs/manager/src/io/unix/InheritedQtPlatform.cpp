/*
 * For a process whose effective user is root, takes the listed network plugins out of two
 * environment variables that Qt reads. Both public functions describe their variable to
 * dropForRoot, which splits the value, sorts its entries, writes back what is left and returns the
 * log line.
 */
#include "io/unix/InheritedQtPlatform.h"

#include "log/PrintableText.h"
#include "tools/SplitAt.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace hx::io {

namespace {

// A list of Qt plugins in a variable, of which root takes none of the named ones.
struct NetworkPlugins {
    const char* variable;
    char separator;
    // In lower case, since isNamed lowers only the inherited name before comparing.
    std::vector<const char*> names;
    const char* harm;
};

// As Qt finds the plugin: by the name before the options, in any case.
bool isNamed(const std::string& plugin, const std::vector<const char*>& names)
{
    // Without a ':' find gives npos and substr takes the whole entry; "VNC:size=1x1" is compared
    // as "vnc".
    std::string name = plugin.substr(0, plugin.find(':'));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* network : names)
        if (name == network)
            return true;
    return false;
}

std::optional<std::string> dropForRoot(const NetworkPlugins& plugins)
{
    const char* value = std::getenv(plugins.variable);
    if (::geteuid() != 0 || !value)
        return std::nullopt;
    std::string kept;
    std::string dropped;
    for (const std::string& plugin : tools::splitAt(value, plugins.separator)) {
        if (isNamed(plugin, plugins.names))
            dropped += (dropped.empty() ? "" : ", ") + plugin;
        else if (!plugin.empty()) // Qt skips an empty one
            kept += (kept.empty() ? "" : std::string(1, plugins.separator)) + plugin;
    }
    // With nothing dropped the variable stays exactly as inherited, empty entries included.
    if (dropped.empty())
        return std::nullopt;
    const std::string why = printableText(dropped) + plugins.harm;
    // "vnc;xcb" becomes "xcb", while "vnc" or "vnc;" leaves nothing, so the variable goes rather
    // than staying set but empty.
    if (kept.empty()) {
        ::unsetenv(plugins.variable);
        return std::string(plugins.variable) + " is not used: " + why;
    }
    ::setenv(plugins.variable, kept.c_str(), 1);
    return std::string(plugins.variable) + " keeps only " + printableText(kept) + ": " + why;
}

} // namespace

std::optional<std::string> dropNetworkQtPlatformsForRoot()
{
    return dropForRoot({"QT_QPA_PLATFORM", ';', {"vnc", "webgl"},
                        " would serve root's windows over the network to anyone, without a password"});
}

std::optional<std::string> dropNetworkQtInputPluginsForRoot()
{
    return dropForRoot({"QT_QPA_GENERIC_PLUGINS", ',', {"tuiotouch"},
                        " would take touches for root's windows from anyone on the network"});
}

} // namespace hx::io
