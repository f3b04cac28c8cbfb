#pragma once
// Settings files that carry secrets are readable by their owner only (0600): the per-user
// store and the all-users store's companion "<name>-secrets" beside it. Main thread, at the
// configuration's creation.

#include "io/SettingsPersister.h"

#include <string>

namespace application::dm {

// Makes the store's file (created empty when missing) 0600. A link at its name must lead,
// through links of this user's or root's alone, to a regular file of this user's (or to none,
// which is made), which is made 0600; else the store is replaced by one kept in memory (logged).
// Before each write this is checked again: another user's link put at the name meanwhile is
// replaced by an empty file of this user's, never followed.
void keepOwnerOnly(SettingsPersister::Ptr& store);

// Makes the file in a folder others may share (created empty when missing) a regular 0600 file
// of this user's; a link of the user's own may lead it elsewhere, where the file is made so as
// well, or false answered when it cannot be. Another user's link on the way to it, a folder on
// the way that is neither this user's nor root's or that lets others write to it unless it is
// sticky, or another user's file that others cannot open at its name, is left alone, and false
// answered; whatever else lies at the name (another user's file open to others or link, a pipe)
// is replaced by an empty file, or false answered when that cannot be done.
bool claimForOwnerOnly(const std::string& file);

// The all-users store's companion: INI, system scope, the maker's company, "<name>-secrets";
// its folder as the all-users store has it (0755), the file 0600. When the file cannot be made
// this user's alone, a store kept in memory (SettingsPersister::createInMemoryOnly). The file is
// claimed so again before each write; while it cannot be, the changes stay in memory.
SettingsPersister::Ptr createAllUserSecrets(const std::string& name);

} // namespace application::dm
