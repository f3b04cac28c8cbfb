#pragma once
// Environment entries a process sets for itself alone, such as the Qt platform a process without
// a window draws on: the programs it starts get what the process inherited under those names
// instead, so that a window of theirs opens where the person started the process. Other changes
// of the environment (a corrected HOME, a dropped unsafe path) are for the children as well.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hx::io {

// Sets name to value for this process; the value it had before the first such call, or its
// absence, is what children get. Call before any thread starts: the environment is not safe to
// change while another one reads it.
void setForThisProcessOnly(const std::string& name, const std::string& value);

// The names set for this process alone, each with what it inherited (none when it was unset).
std::map<std::string, std::optional<std::string>> inheritedOfOwnEntries();

// This process's environment ("NAME=value" entries) as the programs it starts get it, with the
// additions' entries in place of those of the same name.
std::vector<std::string> environmentForChildren(const std::vector<std::string>& additions = {});

// Entries with the null-ended array of pointers a program start takes, valid while this lives.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(std::vector<std::string> entries);
    EnvironmentBlock(const EnvironmentBlock&) = delete;
    EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;

    char* const* pointers() const { return mPointers.data(); }

private:
    std::vector<std::string> mEntries;
    std::vector<char*> mPointers;
};

} // namespace hx::io
