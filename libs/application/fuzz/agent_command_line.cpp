// The process-execution agent's command line as a requester (or anyone who can start the
// program) may give it: the input's lines are the arguments, a line "--" starts the command.
// A read either refuses with hx_WrongParameter or gives a program; what it read, built into an
// argument vector again, reads back the same, but for options handed on to the command: built
// again they are the command's arguments, whose tools-folder placeholder the second read
// expands. Never a crash.
#include "command_line/CommandLine.h"
#include "remote_process/PsExecArguments.h"
#include "startup/ProductInfo.h"
#include "startup/Templates/PsExecCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using application::controller::PsExecCommand;

hx::ErrorID agentRead(const std::vector<std::string>& arguments, PsExecCommand& out)
{
    const auto end = std::find(arguments.begin(), arguments.end(), std::string("--"));
    std::vector<std::string> options{"agent"};
    options.insert(options.end(), arguments.begin(), end);
    const std::vector<std::string> command(end == arguments.end() ? end : end + 1, arguments.end());
    hx::commandLineInterface commandLine(options, nullptr, false);
    PsExecCommand::registerOptions(commandLine);
    return PsExecCommand::read(commandLine, command, out);
}

std::vector<std::string> expandedWords(std::vector<std::string> words)
{
    for (std::string& word : words)
        word = melko::ProductInfo::expandMelkoPath(word);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == '\n')
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    PsExecCommand read;
    const hx::ErrorID result = agentRead(arguments, read);
    if (result != hx::NoError) {
        if (result != hx::hx_WrongParameter)
            std::abort();
        return 0;
    }
    if (read.command.empty() || read.command.front().empty())
        std::abort();
    // Only a read with a uid and a folder not read as an option can be built again; the parser
    // trims quotation marks from both ends of a word, so a folder starting or ending with one
    // reads back without it.
    const std::string& folder = read.workingDir;
    const auto isQuote = [](char c) { return c == '"' || c == '\''; };
    if (read.uid.empty() ||
        (!folder.empty() && (folder.front() == '-' || isQuote(folder.front()) || isQuote(folder.back()))))
        return 0;
    std::vector<std::string> built;
    const std::vector<std::string> tail(read.command.begin() + 1, read.command.end());
    if (service::PsExecArguments::build(read.finish, read.workingDir, read.uid, read.companyId, read.custom,
                                        read.command.front(), tail, built) != hx::NoError)
        std::abort();
    PsExecCommand again;
    if (agentRead(std::vector<std::string>(built.begin() + 2, built.end()), again) != hx::NoError ||
        again.finish != read.finish || again.uid != read.uid || again.companyId != read.companyId ||
        again.custom != read.custom || again.command != expandedWords(read.command) ||
        again.workingDir != read.workingDir)
        std::abort();
    return 0;
}
