// The client's command line as whoever starts the program gives it: the input's lines are the
// arguments. The check before the start-up registers every option of the client and judges
// whatever it is given: it runs only without a line of faults, refuses only with one, and
// never repeats the value given to a password option (the target puts a marker in place of
// every argument that follows one).
#include "command_line/CommandLine.h"
#include "startup/Controller/CommandLineCheck.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::controller::AsRemoteHostConfigurator;
using application::controller::CommandLineCheck;

// Bytes the input cannot hold: the target removes them from every argument.
const std::string cSecretMarker = "\x01secret\x01";

bool isPasswordOption(const std::string& argument)
{
    for (const char* name : {AsRemoteHostConfigurator::cSettingsPassword, AsRemoteHostConfigurator::cAccessPassword})
        if (argument == std::string("--") + name)
            return true;
    return false;
}

std::vector<std::string> argumentsOf(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"client", std::string()};
    for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == '\n')
            arguments.emplace_back();
        else if (data[i] != '\x01')
            arguments.back() += static_cast<char>(data[i]);
    }
    for (size_t i = 2; i < arguments.size(); ++i)
        if (isPasswordOption(arguments[i - 1]))
            arguments[i] = cSecretMarker;
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> arguments = argumentsOf(data, size);
    hx::commandLineInterface commandLine(arguments, nullptr, false);
    CommandLineCheck check(commandLine);
    std::ostringstream errors;
    const CommandLineCheck::Outcome outcome = check.check(errors);
    const std::string written = errors.str();
    if (written.find(cSecretMarker) != std::string::npos)
        std::abort();
    switch (outcome) {
    case CommandLineCheck::Run:
        if (!written.empty())
            std::abort();
        break;
    case CommandLineCheck::Refuse:
        if (written.empty())
            std::abort();
        break;
    case CommandLineCheck::ShowHelp:
        break;
    default:
        std::abort();
    }
    return 0;
}
