// The stored values of a company's records: any text under a tool key, the Rareri-Doza
// defaults, an assigned computer or the directory set either reads as a value that writes back
// to a text reading the same, or the reader answers its default (no tool, fresh defaults
// without password, no entry, no directory); a read directory set is ordered strictly.
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using application::dm::ServerDO;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// A value that reads writes back to a text that reads and writes the same.
template <class T> bool readsStably(const std::string& text)
{
    T value;
    if (!ServerDO::readValue(text, &value))
        return false;
    const std::string written = ServerDO::valueText(value);
    T again;
    check(ServerDO::readValue(written, &again) && ServerDO::valueText(again) == written);
    return true;
}

void settingsReaders(const std::string& text)
{
    using application::dm::CompanyAccountSettings;
    using application::dm::RemoteHostDefaultSettings;
    SmartPtr<CompanyAccountSettings> settings(new CompanyAccountSettings);
    settings->combine({{"ToolConfig~t", text}, {"DefaultRH_Settings", text}}, "1.1");

    check(static_cast<bool>(settings->toolConfiguration("t")) ==
          readsStably<application::dm::ToolConfig>(text));
    if (!readsStably<RemoteHostDefaultSettings>(text)) {
        check(!settings->defaultIsHotKeyDeactivated() && !settings->defaultHasAutomaticRemoteHostUpdate());
        check(settings->defaultRhAccessPw() == RemoteHostDefaultSettings::PasswordPair());
    }
    check(!settings->isCorrectDefaultRhAccessPw(""));
    check(!settings->isCorrectDefaultRhSettingsPw(""));
}

void assignedComputersReaders(const std::string& text)
{
    using application::dm::AssignedComputer;
    using application::dm::AssignedComputers;
    SmartPtr<AssignedComputers> computers(new AssignedComputers);
    computers->bind(nullptr, nullptr, "AssignedComputers~F1");
    const std::string directoriesKey = "HierarchyDirectories~AssignedComputers{TILDE}F1";
    computers->combine({{"AssignedComputer~Computer{TILDE}pc", text}, {directoriesKey, text}}, "1.0");

    check(computers->assignedComputers().size() == (readsStably<AssignedComputer>(text) ? 1u : 0u));
    const AssignedComputers::Directories directories = computers->hierarchyDirectories();
    if (!readsStably<AssignedComputers::Directories>(text))
        check(directories.empty());
    const AssignedComputer::Hierarchy* previous = nullptr;
    for (const AssignedComputer::Hierarchy& directory : directories) {
        check(!(directory < directory));
        check(!previous || (*previous < directory && !(directory < *previous)));
        previous = &directory;
    }
    if (!directories.empty())
        computers->renameHierarchyDirectory(*directories.begin(), AssignedComputer::Hierarchy({"moved"}));
    computers->removeHierarchyDirectory(AssignedComputer::Hierarchy({"moved"}));
    check(computers->hierarchyDirectories().size() <= directories.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    settingsReaders(text);
    assignedComputersReaders(text);
    return 0;
}
