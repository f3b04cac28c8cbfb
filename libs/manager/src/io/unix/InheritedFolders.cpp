#include "io/unix/InheritedFolders.h"

#include "io/unix/InheritedBuses.h"
#include "io/unix/InheritedCodePaths.h"
#include "io/unix/InheritedQtPlatform.h"
#include "io/unix/OwnFolders.h"
#include "io/unix/RegularFile.h"
#include "io/unix/TemporaryFolder.h"
#include "io/unix/TlsKeyLogFile.h"
#include "log/PrintableText.h"
#include "threading/Threads.h"
#include "tools/TextEncoding.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

struct BaseFolder {
    const char* variable;
    const char* belowHome; // its default
    const char* linkName;  // in the private runtime folder
};
constexpr BaseFolder cBaseFolders[] = {
    {"XDG_CONFIG_HOME", "/.config", "melko-config"},
    {"XDG_DATA_HOME", "/.local/share", "melko-data"},
    {"XDG_CACHE_HOME", "/.cache", "melko-cache"},
};

bool qtReadsWhole(const std::string& name)
{
    const QByteArray bytes = QByteArray::fromStdString(name);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Made beside the link's name and renamed over it, so that another process of the user's, which
// may be starting at the same time, never finds the name missing.
bool putLink(const std::string& link, const std::string& target)
{
    const std::string fresh = link + "." + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0)
        return false;
    if (::rename(fresh.c_str(), link.c_str()) == 0)
        return true;
    ::unlink(fresh.c_str());
    return false;
}

// The link's name in the runtime folder, or empty when the folder cannot be named so.
std::string linkedIn(const std::string& runtime, const char* linkName, const std::string& folder)
{
    const std::string link = runtime + "/" + linkName;
    if (runtime.empty() || !qtReadsWhole(link) || !putLink(link, folder))
        return std::string();
    return link;
}

std::string nameForQt(const std::string& runtime, const BaseFolder& base, const std::string& folder)
{
    return OwnFolders::makeMissingPrivate(folder) ? linkedIn(runtime, base.linkName, folder) : std::string();
}

// Before the client starts its log, whose records write nothing until then; as the home's line.
void logEarly(int line, const std::string& text)
{
    std::cout << __FILE__ << "(" << line << "): P-T: $" << std::hex << ::getpid() << "-$"
              << threading::GetCurrentThreadId() << std::dec << " : " << text << std::endl;
}

} // namespace

bool isUsersOwnBaseFolder(const std::string& folder, std::string& why)
{
    if (folder.empty()) {
        why = "it is empty";
        return false;
    }
    if (folder[0] != '/') {
        why = printableText(folder) + " is relative";
        return false;
    }
    const std::optional<std::string> reached = reachedThroughOwnFolders(folder, why);
    if (!reached)
        return false;
    struct stat facts {};
    if (::lstat(reached->c_str(), &facts) != 0)
        return true; // made by this process, below folders no one else may change
    if (!S_ISDIR(facts.st_mode))
        why = printableText(folder) + " is not a folder";
    else if (facts.st_uid != ::geteuid())
        why = printableText(folder) + " belongs to another user";
    else
        return true;
    return false;
}

void dropForeignBaseFolders()
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        std::string why;
        if (!value || isUsersOwnBaseFolder(value, why))
            continue;
        if (!*value) { // an empty one stands for an unset one
            ::unsetenv(name);
            continue;
        }
        logEarly(__LINE__, std::string(name) + " is not used: " + why);
        ::unsetenv(name);
    }
}

void dropForeignTemporaryFolder()
{
    const char* value = std::getenv("TMPDIR");
    std::string why;
    if (!value || isTemporaryFolderKeptFromOthers(value, why))
        return;
    if (*value) // an empty one stands for an unset one
        logEarly(__LINE__, "TMPDIR is not used: " + why);
    ::unsetenv("TMPDIR");
}

void dropInheritedTlsKeyLogFile()
{
    if (const std::optional<std::string> file = dropTlsKeyLogFile())
        logEarly(__LINE__, "SSLKEYLOGFILE is not used: it would get the secrets of every TLS session, " +
                               printableText(*file));
}

void dropInheritedCodePaths()
{
    for (const std::string& line : dropCodePathsOfOthers())
        logEarly(__LINE__, line);
}

void dropInheritedBusesOfOthers()
{
    for (const std::string& line : dropBusesOfOthers())
        logEarly(__LINE__, line);
    if (const std::optional<std::string> line = dropSessionManagerOfOthers())
        logEarly(__LINE__, *line);
}

void dropInheritedNetworkQtPlatforms()
{
    if (const std::optional<std::string> line = dropNetworkQtPlatformsForRoot())
        logEarly(__LINE__, *line);
    if (const std::optional<std::string> line = dropNetworkQtInputPluginsForRoot())
        logEarly(__LINE__, *line);
}

void nameBaseFoldersForQt()
{
    const char* home = std::getenv("HOME");
    std::string runtime;
    std::string why;
    for (const BaseFolder& base : cBaseFolders) {
        const char* given = std::getenv(base.variable);
        const std::string folder = given ? given : home ? std::string(home) + base.belowHome : std::string();
        if (folder.empty() || qtReadsWhole(folder))
            continue;
        if (runtime.empty())
            runtime = OwnFolders::runtime(why);
        const std::string link = nameForQt(runtime, base, folder);
        logEarly(__LINE__, std::string("Qt reads the name of ") + base.variable + " " + printableText(folder) +
                               " as another folder's in the locale's encoding: " +
                               (link.empty() ? "it cannot be named otherwise, Qt's stores may lie elsewhere"
                                             : "it is named " + printableText(link) + " instead"));
        if (!link.empty())
            ::setenv(base.variable, link.c_str(), 1);
    }
}

// A desktop that does not exist yet gets the link all the same, which reaches it once it is made.
std::string desktopFolderNamedWhole(const std::string& desktop)
{
    // The supporter gets the name in the locale's encoding made UTF-8 and sends it back so.
    const auto travelsWhole = [](const std::string& name) { return AnsiToUtf8(name) == name; };
    if (travelsWhole(desktop))
        return desktop;
    std::string why;
    const std::string folder = desktop.back() == '/' ? desktop.substr(0, desktop.size() - 1) : desktop;
    std::string link = linkedIn(OwnFolders::runtime(why), "melko-desktop", folder);
    if (!travelsWhole(link))
        link.clear();
    logEarly(__LINE__, "the desktop folder " + printableText(desktop) + " has a name that is no UTF-8 text: " +
                           (link.empty() ? "it cannot be named otherwise, files sent to it by a supporter miss it"
                                         : "it is named " + printableText(link) + " for the supporter's file transfer"));
    return link.empty() ? desktop : link + "/";
}

} // namespace hx::io
