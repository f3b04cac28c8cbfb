#pragma once
// What the applet hands its states besides the machine and the repository. Every state derives
// from application::AppState, is made by a static createAndAddTo(machine, repository, ...) with
// exactly the arguments the applet passes it, and leaves itself only by posting an application
// event through its endpoint. Main thread.

#include "startup/Applet/AppState.h"
#include "startup/Applet/AppStateMachine.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class MainView;

namespace hx {
class commandLineInterface;
}

// The current main window, empty when there is none.
using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
// Makes a fresh main window (replacing the current one) or releases the current one.
using MainViewAction = boost::function<void()>;
