#pragma once
// The choice of the start template by start mode: the list of (start-mode bits, creator) pairs
// in their fixed order, walked until the first entry whose bits meet the mode. Constant after
// its first use; read on the main thread.

#include "StartModes.h"
#include "smart_ptr/SmartPtr.h"

#include <functional>
#include <utility>
#include <vector>

namespace application::controller {

class IStartupTemplate;

using StartupStrategy = std::pair<std::function<unsigned int()>, std::function<SmartPtr<IStartupTemplate>()>>;
using StartupStrategies = std::vector<StartupStrategy>;

// The client template first, then the process-execution agent, the remote-host configurator
// and the service restarter.
const StartupStrategies& startupStrategies();
// The first template whose bits meet the mode; the client template when none does.
SmartPtr<IStartupTemplate> createStartupTemplate(quvenal::MelkoStartMode mode);
// Whether a process of this mode and privilege shows a user interface (and so needs a display):
// only the client template does, and only with an interactive privilege.
bool showsUserInterface(quvenal::MelkoStartMode mode, quvenal::PrivilegeOfProcess privilege);

} // namespace application::controller
