// Inherited BROWSER and PATH values: the input's first line is BROWSER, the rest PATH. What is
// kept of them is a subset of their entries in their order, every BROWSER command kept is a
// plain program word with "%s" or nothing after it (or an empty one, which the opener skips),
// every PATH entry a whole path, and a second look keeps all of it.
#include "FuzzVariable.h"
#include "io/unix/InheritedCodePaths.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> entriesOf(const std::string& value)
{
    std::vector<std::string> entries(1);
    for (const char c : value) {
        if (c == ':')
            entries.emplace_back();
        else
            entries.back().push_back(c);
    }
    return entries;
}

std::vector<std::string> wordsOf(const std::string& command)
{
    std::vector<std::string> words;
    bool inWord = false;
    for (const char c : command) {
        const bool gap = c == ' ' || c == '\t' || c == '\n';
        if (!gap && !inWord)
            words.emplace_back();
        if (!gap)
            words.back().push_back(c);
        inWord = !gap;
    }
    return words;
}

bool isPlainCommand(const std::string& command)
{
    const std::vector<std::string> words = wordsOf(command);
    return words.empty() || (words.size() <= 2 && (words.size() == 1 || words[1] == "%s") &&
                             words[0].find_first_of("*?[%\\") == std::string::npos);
}

// Whether the kept entries are some of the given ones, in their order.
bool isOrderedSubset(const std::vector<std::string>& kept, const std::vector<std::string>& given)
{
    std::size_t at = 0;
    for (const std::string& entry : kept) {
        while (at < given.size() && given[at] != entry)
            ++at;
        if (at++ == given.size())
            return false;
    }
    return true;
}

// The entries of a variable; none when it is unset.
std::vector<std::string> keptEntriesOf(const char* name)
{
    const char* value = std::getenv(name);
    return value ? entriesOf(value) : std::vector<std::string>();
}

// The process's own PATH, which the symbolizer of a report is found by, back after each input.
class OwnPath {
public:
    OwnPath() : mPath(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") {}
    ~OwnPath() { ::setenv("PATH", mPath.c_str(), 1); }

private:
    std::string mPath;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('\0') != std::string::npos)
        return 0;
    const std::size_t lineEnd = input.find('\n');
    const std::string browser = input.substr(0, lineEnd);
    const std::string path = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    for (const char* name : {"OPENSSL_CONF", "OPENSSL_MODULES", "OPENSSL_ENGINES", "QT_PLUGIN_PATH",
                             "QT_QPA_PLATFORM_PLUGIN_PATH", "GIO_MODULE_DIR", "GIO_EXTRA_MODULES", "XDG_DATA_DIRS",
                             "XDG_CONFIG_DIRS"})
        ::unsetenv(name);
    const OwnPath ownPath;
    static FuzzVariable browserVariable("BROWSER"), pathVariable("PATH");
    browserVariable.set(browser);
    pathVariable.set(path);
    hx::io::dropCodePathsOfOthers();
    const std::vector<std::string> keptBrowser = keptEntriesOf("BROWSER");
    const std::vector<std::string> keptPath = keptEntriesOf("PATH");
    if (!isOrderedSubset(keptBrowser, entriesOf(browser)) || !isOrderedSubset(keptPath, entriesOf(path)))
        std::abort();
    for (const std::string& command : keptBrowser)
        if (!isPlainCommand(command))
            std::abort();
    // An empty PATH names nothing and stays.
    for (const std::string& folder : keptPath)
        if (!path.empty() && (folder.empty() || folder[0] != '/'))
            std::abort();
    if (!hx::io::dropCodePathsOfOthers().empty())
        std::abort();
    return 0;
}
