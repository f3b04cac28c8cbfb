#pragma once
// The process entry of the client executable, testable with other start templates: it makes
// the application object, the start model and the start-up controller, runs the event loop,
// reports the result and shuts down. Main thread.

#include "ErrorID.h"
#include "startup/Controller/StartupModel.h"

#include <iostream>
#include <string>
#include <vector>

namespace client {

// The Qt application name of every client process.
constexpr const char* cApplicationName = "quvenal client";

// "Unexpected error in client.exe (<code name>)"; *isError (when given) tells whether the code
// counts as an error: every code but 0, 100540, 100542, 100585 and 100587.
std::string translateResultIntoMessage(hx::ErrorID code, bool* isError = nullptr);

// Runs one process life with the given arguments (without the program name); the option list
// (--help) and the result's error go to out, faults of the command line and a display that
// cannot be reached to errors; the log lines of the inherited environment's judging go to the
// standard output only when the process runs. Answers the exit status: 1 when the result counts
// as an error or the command line is refused, else 0. A mode without user interface draws off
// screen.
int runClient(const std::vector<std::string>& arguments,
              const application::controller::StartupModel::TemplateFactory& factory, std::ostream& out,
              std::ostream& errors = std::cerr);

} // namespace client
