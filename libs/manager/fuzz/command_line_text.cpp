// Command lines as a starting program gets them, given as one text or as an option file that
// "-I" includes (the input's first byte picks which): options of every argument type, with
// ranges, defaults and an option of ten arguments, are read from whatever the text holds. A read
// never ends the process or crashes, and every occurrence it keeps carries one value per
// argument of its option, each within the option's range.
#include "FuzzFolder.h"
#include "command_line/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kCountUpper = 100;
constexpr long kCountLower = -5;
constexpr float kScaleUpper = 8;
constexpr float kScaleLower = 0.5f;

void registerOptions(hx::commandLineInterface& commandLine)
{
    const hx::cLArgEnum mode(1, {{"DIRECT", 1}, {"HTTP_GET", 2}, {"PROXY", 3}});
    const hx::cLArgString empty("");
    commandLine.addArgument("count", "a ranged number", hx::CL_ONLY_LAST, hx::cLArgInteger(3, kCountUpper, kCountLower));
    commandLine.addArgument("scale", "a ranged fraction", hx::CL_NONE, hx::cLArgFloat(kScaleUpper, kScaleLower));
    commandLine.addArgument("name", "a text", hx::CL_NONE, hx::cLArgString());
    commandLine.addArgument("folder", "a folder", hx::CL_ONLY_LAST, hx::cLArgPath("/tmp"));
    commandLine.addArgument("m", "a mode", hx::CL_NONE, mode);
    commandLine.addArgument("v", "a switch", hx::CL_NONE);
    commandLine.addArgument("route", "ten arguments with defaults", hx::CL_NONE, empty, mode, empty, empty, empty,
                            empty, empty, mode, hx::cLArgString("0"), empty);
}

// The option file lies in a folder of this process's own.
const std::string& optionFilePath()
{
    static const FuzzFolder folder("melko-fuzz-options");
    static const std::string path = [] {
        if (folder.path().empty())
            std::abort();
        return folder.path() + "/options.txt";
    }();
    return path;
}

void writeOptionFile(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(optionFilePath().c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

void checkOccurrences(hx::commandLineInterface& commandLine, const char* name, size_t arguments)
{
    for (int n = 0; hx::CL_CLUSTER* occurrence = commandLine.getArgumentList(name, n); ++n) {
        if (occurrence->values.size() != arguments)
            std::abort();
        for (const hx::clPtr& value : occurrence->values)
            if (!value || !value->hasValue())
                std::abort();
        const std::string option = name;
        if (option == "count" && (occurrence->values[0]->getIntValue() < kCountLower ||
                                  occurrence->values[0]->getIntValue() > kCountUpper))
            std::abort();
        if (option == "scale" && (occurrence->values[0]->getFloatValue() < kScaleLower ||
                                  occurrence->values[0]->getFloatValue() > kScaleUpper))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool asOptionFile = data[0] & 1;
    hx::commandLineInterface commandLine(std::string(), nullptr, false);
    if (asOptionFile) {
        writeOptionFile(data + 1, size - 1);
        commandLine.init(std::vector<std::string>{"program", "-I", optionFilePath()});
    } else {
        commandLine.init(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    registerOptions(commandLine);
    // Reported errors go to the log; a help request answers false instead of ending the program.
    commandLine.parseArguments(false);
    checkOccurrences(commandLine, "count", 1);
    checkOccurrences(commandLine, "scale", 1);
    checkOccurrences(commandLine, "name", 1);
    checkOccurrences(commandLine, "folder", 1);
    checkOccurrences(commandLine, "m", 1);
    checkOccurrences(commandLine, "v", 0);
    checkOccurrences(commandLine, "route", 10);

    hx::commandLineInterface::CommandList commands;
    commands.init(commandLine);
    hx::commandLineInterface again(commands.getAsCmdLine(), nullptr, false);
    registerOptions(again);
    again.parseArguments(false);
    return 0;
}
