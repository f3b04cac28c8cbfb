/*
 * Remembers what each privately set variable held at first and rebuilds the children's environment
 * from that. setForThisProcessOnly fills the record, environmentForChildren merges it with environ
 * and the additions, and EnvironmentBlock exposes such a list as pointers. One mutex guards the
 * record.
 */
#include "io/unix/OwnEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

extern char** environ;

namespace hx::io {

namespace {

std::mutex gLock;
// An empty optional means the name was unset, so children get no entry for it.
std::map<std::string, std::optional<std::string>> gInherited;

std::string nameOf(const char* entry)
{
    const char* equals = std::strchr(entry, '=');
    return equals ? std::string(entry, equals) : std::string(entry);
}

} // namespace

void setForThisProcessOnly(const std::string& name, const std::string& value)
{
    const std::lock_guard<std::mutex> guard(gLock);
    // Recorded on the first call only: a second would save this process's own value as the
    // inherited one.
    if (gInherited.count(name) == 0) {
        const char* inherited = std::getenv(name.c_str());
        gInherited[name] = inherited ? std::optional<std::string>(inherited) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::map<std::string, std::optional<std::string>> inheritedOfOwnEntries()
{
    const std::lock_guard<std::mutex> guard(gLock);
    return gInherited;
}

std::vector<std::string> environmentForChildren(const std::vector<std::string>& additions)
{
    std::set<std::string> replaced;
    for (const auto& entry : additions)
        replaced.insert(nameOf(entry.c_str()));
    const std::lock_guard<std::mutex> guard(gLock);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = nameOf(*entry);
        // With A=1 inherited and A=2 set here, A=2 is skipped and the next loop adds A=1, unless
        // the additions name A.
        if (gInherited.count(name) == 0 && replaced.count(name) == 0)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, inherited] : gInherited)
        if (inherited && replaced.count(name) == 0)
            entries.push_back(name + "=" + *inherited);
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

EnvironmentBlock::EnvironmentBlock(std::vector<std::string> entries) : mEntries(std::move(entries))
{
    // The pointers lead into mEntries, which must not change afterwards.
    for (std::string& entry : mEntries)
        mPointers.push_back(entry.data());
    mPointers.push_back(nullptr);
}

} // namespace hx::io
