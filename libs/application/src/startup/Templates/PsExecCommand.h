#pragma once
// What the process-execution agent reads from its command line: its five options ("finish",
// "w", "uid", "companyId", "custom", each with exactly one value) and the command to run,
// which follows the lone "--" as a program and its arguments. Options of the agent's command
// line that neither the agent nor the start-up uses (such as "--startPrivilege") are handed
// on to the command after its own arguments. "%tool_directory%" in the program, the
// arguments and the working folder becomes the tools folder; nothing else is expanded, no
// environment text and no shell. A plain value; any thread.

#include "ErrorID.h"
#include "remote_process/PsFinishMode.h"

#include <string>
#include <utility>
#include <vector>

namespace hx {
class commandLineInterface;
}

namespace application::controller {

struct PsExecCommand {
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    ::service::PsFinishMode finish = ::service::ByRequest;
    std::string workingDir;
    std::string uid;
    std::string companyId;
    Pairs custom;
    // The program first, then its arguments.
    std::vector<std::string> command;

    // Registers the five options with their help texts (option flags 2: the last one counts).
    static void registerOptions(hx::commandLineInterface& commandLine);
    // Reads the options and the command; the command arguments are those after the "--".
    // hx_WrongParameter, with a log line naming the fault, for an option without exactly one
    // value, an unknown finish name, a uid outside the version-4 pattern, a company id with
    // other characters than letters, digits, "-" and "_", custom text that does not read back
    // as pairs, or no program.
    static hx::ErrorID read(hx::commandLineInterface& commandLine, const std::vector<std::string>& commandArguments,
                            PsExecCommand& out);
};

} // namespace application::controller
