#include "io/unix/InheritedCodePaths.h"

#include "io/unix/RegularFile.h"
#include "log/PrintableText.h"
#include "tools/SplitAt.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace hx::io {

namespace {

// What a variable names.
enum class Names {
    OneFileOrFolder,
    Folders,        // ':' between them
    ProgramFolders, // PATH: ':' between them, an empty one the current folder
    Programs,       // BROWSER: ':' between commands, each a program (a name alone is looked up on PATH) and "%s"
    Modules,        // ':' between them, each a library's path or a name looked up in the module folders
};

struct CodePathVariable {
    const char* name;
    Names names;
};
constexpr CodePathVariable cCodePathVariables[] = {
    {"OPENSSL_CONF", Names::OneFileOrFolder},
    {"OPENSSL_MODULES", Names::OneFileOrFolder},
    {"OPENSSL_ENGINES", Names::OneFileOrFolder},
    {"QT_PLUGIN_PATH", Names::Folders},
    {"QT_QPA_PLATFORM_PLUGIN_PATH", Names::OneFileOrFolder},
    {"GIO_MODULE_DIR", Names::OneFileOrFolder},
    {"GIO_EXTRA_MODULES", Names::Folders},
    // Qt's ibus input method connects to the bus address this file holds, and a "unixexec:" one
    // runs the program it names.
    {"IBUS_ADDRESS_FILE", Names::OneFileOrFolder},
    // The xcb platform picks a GL visual for each window, for which Mesa loads its driver from
    // these folders and, with the EGL integration, glvnd the vendor library its files name.
    {"LIBGL_DRIVERS_PATH", Names::Folders},
    {"LIBGL_DRIVERS_DIR", Names::Folders},
    {"__EGL_VENDOR_LIBRARY_DIRS", Names::Folders},
    {"__EGL_VENDOR_LIBRARY_FILENAMES", Names::Folders}, // files, judged as folders are
    // With that driver's screen Mesa writes a trace of its calls over the file this names,
    // following a link there.
    {"GALLIUM_TRACE", Names::OneFileOrFolder},
    // The font configuration names the folder fontconfig writes its cache to, and it reopens the
    // cache's new copy there by name, following a link another user put there meanwhile.
    {"FONTCONFIG_FILE", Names::OneFileOrFolder},
    {"FONTCONFIG_PATH", Names::Folders},
    {"FONTCONFIG_SYSROOT", Names::OneFileOrFolder},
    // Qt's GTK platform theme, which a GNOME desktop has Qt take, starts GTK, which loads the
    // modules these name, and looks a module named alone up in GTK_PATH and below GTK_EXE_PREFIX.
    {"GTK_MODULES", Names::Modules},
    {"GTK3_MODULES", Names::Modules},
    {"GTK_PATH", Names::Folders},
    {"GTK_EXE_PREFIX", Names::OneFileOrFolder},
    // ICU takes the sizes and offsets of its tables from its data files unchecked.
    {"ICU_DATA", Names::Folders},
    // The C library loads the character set converter a locale or a conversion asks for from the
    // first of these folders whose "gconv-modules" names one.
    {"GCONV_PATH", Names::Folders},
    // The desktop's opener, a script, runs the desktop's tools and the browser by name, and the
    // program a desktop file there names.
    {"PATH", Names::ProgramFolders},
    {"BROWSER", Names::Programs},
    {"XDG_DATA_DIRS", Names::Folders},
    {"XDG_CONFIG_DIRS", Names::Folders},
};

std::vector<std::string> entriesOf(const std::string& value, Names names)
{
    if (names == Names::OneFileOrFolder)
        return {value};
    return tools::splitAt(value, ':');
}

std::vector<std::string> wordsOf(const std::string& command)
{
    std::vector<std::string> words;
    for (std::size_t begin = command.find_first_not_of(" \t\n"); begin != std::string::npos;) {
        const std::size_t end = command.find_first_of(" \t\n", begin);
        words.push_back(command.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        begin = command.find_first_not_of(" \t\n", end == std::string::npos ? command.size() : end);
    }
    return words;
}

// The opener splits a BROWSER command into words, expands patterns in them and, with "%s" there,
// reads each as a printf format: any word besides the program may name or carry another user's
// code ("env /his/program", "sh -c …"), so only a plain program word, with "%s" or nothing after
// it, is known to run nothing else. None for another command.
std::optional<std::string> programOf(const std::string& command)
{
    const std::vector<std::string> words = wordsOf(command);
    if (words.empty() || words.size() > 2 || (words.size() == 2 && words[1] != "%s") ||
        words[0].find_first_of("*?[%\\") != std::string::npos)
        return std::nullopt;
    return words[0];
}

bool isKept(const std::string& entry, Names names, std::string& why)
{
    if (names == Names::Programs) {
        if (wordsOf(entry).empty())
            return true; // the opener skips an empty command
        const std::optional<std::string> program = programOf(entry);
        if (!program) {
            why = "\"" + printableText(entry) + "\" is more than a program and \"%s\"";
            return false;
        }
        return program->find('/') == std::string::npos || isLoadedOnlyFromOwnFiles(*program, why);
    }
    if (names == Names::Modules)
        return entry.find('/') == std::string::npos || isLoadedOnlyFromOwnFiles(entry, why);
    // An empty entry names nothing to load from, but on PATH the current folder.
    return (entry.empty() && names != Names::ProgramFolders) || isLoadedOnlyFromOwnFiles(entry, why);
}

// The variable without the entries another user may change, or none when no entry is left; the
// reasons for the entries dropped.
std::optional<std::string> keptEntries(const std::string& value, Names names, std::string& why)
{
    std::string kept;
    bool anyKept = false;
    for (const std::string& entry : entriesOf(value, names)) {
        std::string refusal;
        if (!isKept(entry, names, refusal)) {
            why += (why.empty() ? "" : "; ") + refusal;
            continue;
        }
        kept += (anyKept ? ":" : "") + entry;
        anyKept = true;
    }
    return anyKept ? std::optional<std::string>(kept) : std::nullopt;
}

// Owned and written to as a folder would be, but a sticky bit lets no one else keep out: in a
// sticky folder others may still add the program, module or plugin looked up there by name,
// which only the folders on the way, where they can swap nothing, need not fear.
bool isAddedToByOthers(struct stat facts)
{
    facts.st_mode &= ~S_ISVTX;
    return !isOwnFolder(facts);
}

bool isNearestFolderAddedToByOthers(std::string path)
{
    while (path.size() > 1) {
        const std::size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
        struct stat facts {};
        if (::lstat(path.c_str(), &facts) == 0)
            return isAddedToByOthers(facts);
    }
    return false;
}

} // namespace

std::optional<std::string> reachedThroughOwnFolders(const std::string& name, std::string& why)
{
    std::optional<std::string> reached = resolveThroughOwnFolders(name);
    if (reached)
        return reached;
    // Read before the name is escaped, which may allocate.
    const bool throughLink = errno == ELOOP;
    why = printableText(name) + (throughLink ? " is reached through another user's link"
                                             : " is, or is reached through, a folder another user may change");
    return reached;
}

bool isLoadedOnlyFromOwnFiles(const std::string& name, std::string& why)
{
    if (name.empty() || name[0] != '/') {
        why = "\"" + printableText(name) + "\" is no whole path";
        return false;
    }
    const std::optional<std::string> reached = reachedThroughOwnFolders(name, why);
    if (!reached)
        return false;
    struct stat facts {};
    if (::lstat(reached->c_str(), &facts) != 0) {
        // Missing: whoever may add to the nearest folder above it that is there may make it later.
        if (isNearestFolderAddedToByOthers(*reached)) {
            why = printableText(name) + " is missing in a folder another user may add to";
            return false;
        }
        return true;
    }
    if (isAddedToByOthers(facts)) {
        why = printableText(name) + (S_ISDIR(facts.st_mode) ? " is a folder another user may add to" : " is a file another user may change");
        return false;
    }
    return true;
}

std::vector<std::string> dropCodePathsOfOthers()
{
    std::vector<std::string> lines;
    for (const CodePathVariable& variable : cCodePathVariables) {
        const char* value = std::getenv(variable.name);
        if (!value || !*value) // an empty one names nothing
            continue;
        std::string why;
        const std::optional<std::string> kept = keptEntries(value, variable.names, why);
        if (why.empty())
            continue;
        if (kept) {
            lines.push_back(std::string(variable.name) + " keeps only " + printableText(*kept) + ": " + why);
            ::setenv(variable.name, kept->c_str(), 1);
        } else {
            lines.push_back(std::string(variable.name) + " is not used: " + why);
            ::unsetenv(variable.name);
        }
    }
    return lines;
}

} // namespace hx::io
