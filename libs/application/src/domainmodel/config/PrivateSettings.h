#pragma once
// Settings files that carry secrets are readable by their owner only (0600): the per-user
// store and the all-users store's companion "<name>-secrets" beside it. Main thread, at the
// configuration's creation.

#include "io/SettingsPersister.h"

#include <string>

namespace application::dm {

// Makes the store's file (created empty when missing) 0600; a symbolic link is not followed.
void keepOwnerOnly(SettingsPersister& store);

// The all-users store's companion: INI, system scope, the maker's company, "<name>-secrets";
// its folder as the all-users store has it (0755), the file 0600.
SettingsPersister::Ptr createAllUserSecrets(const std::string& name);

} // namespace application::dm
