#include "startup/Templates/PsExecCommand.h"

#include "command_line/CommandLine.h"
#include "log/FullLog.h"
#include "remote_process/PsExecArguments.h"
#include "remote_process/PsInfo.h"
#include "startup/ProductInfo.h"

#include <algorithm>

namespace application::controller {

namespace {

namespace args = ::service::PsExecArguments;

// Options the start-up and the parser use themselves: never handed on to the command.
bool isConsumedElsewhere(const std::string& name)
{
    static const char* const names[] = {"I", "H", "V", "echo", "StartMode", "enableLog", "showConsole",
                                        "sessionLogPath"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

hx::ErrorID refuse(const std::string& what)
{
    hx::FullLog(hx::LogError) << "the process-execution command line is refused: " << what;
    return hx::hx_WrongParameter;
}

std::string expanded(const std::string& text)
{
    return melko::ProductInfo::expandMelkoPath(text);
}

// Stores the option's one value; false for a name that is not one of the agent's.
hx::ErrorID takeOwnOption(const std::string& name, const std::string& value, PsExecCommand& out, bool& taken)
{
    taken = true;
    if (name == args::cFinish) {
        out.finish = ::service::psFinishModeFrom(value, static_cast<::service::PsFinishMode>(0xFFFFFFFF),
                                                 ::service::ByRequest);
        if (out.finish > ::service::IfParentAndCmdFinishes)
            return refuse("unknown finish mode \"" + value + "\"");
    } else if (name == args::cWorkingDir) {
        out.workingDir = expanded(value);
    } else if (name == args::cUid) {
        if (!args::isUid(value))
            return refuse("the uid does not have the uid pattern");
        out.uid = value;
    } else if (name == args::cCompanyId) {
        if (!args::isCompanyId(value))
            return refuse("the company id holds other characters than letters, digits, - and _");
        out.companyId = value;
    } else if (name == args::cCustom) {
        if (!args::customFromText(value, out.custom))
            return refuse("the custom text does not read as pairs");
    } else {
        taken = false;
    }
    return hx::NoError;
}

std::string dashed(const std::string& name)
{
    return (name.size() == 1 ? "-" : "--") + name;
}

} // namespace

void PsExecCommand::registerOptions(hx::commandLineInterface& commandLine)
{
    if (commandLine.hasArgument(args::cFinish))
        return;
    const int flags = hx::CL_ONLY_LAST;
    commandLine.addArgument(
        args::cFinish,
        "ByRequest - beendet sich, wenn per API die Aufforderung zum Beenden von cmd erfolgt und cmd in Folge "
        "beendet wird\nIfParentFinishes - beendet sich und cmd, wenn parent beendet wird\nIfCmdFinishes - beendet "
        "sich , wenn cmd beendet wird\nIfParentAndCmdFinishes - beendet sich , wenn parent und cmd beendet werden",
        flags,
        hx::cLArgEnum(0, {{"ByRequest", 0}, {"IfParentFinishes", 1}, {"IfCmdFinishes", 2},
                          {"IfParentAndCmdFinishes", 3}}));
    commandLine.addArgument(args::cWorkingDir, "Working Directory, Pfaderweiterungen unterst\xFCtzen??", flags,
                            hx::cLArgString(""));
    commandLine.addArgument(args::cCompanyId, "Firmenkennung zur Zuordnung des Tools zu einem Eigent\xFCmer", flags,
                            hx::cLArgString(""));
    commandLine.addArgument(args::cUid,
                            "uuid zur Identifizierung des angestarteten Prozesses in der Prozessliste in der Registry",
                            flags, hx::cLArgString(""));
    commandLine.addArgument(args::cCustom,
                            "freies Argument, was \xFC"
                            "ber die PsInfo in der Registry wieder zur\xFC"
                            "ckgegeben wird.\nDer Aufrufer hat so die M\xF6glichkeit einen eigenen State mitzugeben.",
                            flags, hx::cLArgString(""));
}

hx::ErrorID PsExecCommand::read(hx::commandLineInterface& commandLine,
                                const std::vector<std::string>& commandArguments, PsExecCommand& out)
{
    out = PsExecCommand();
    std::vector<std::string> handedOn;
    hx::commandLineInterface::CommandList commands;
    commands.init(commandLine);
    for (const hx::commandLineInterface::Command& command : commands.commands) {
        const std::string& name = command.first;
        // Free words (such as the version word the execution service puts first) are not the
        // command's: only what follows the "--" is.
        if (name.empty())
            continue;
        if (isConsumedElsewhere(name))
            continue;
        const std::string value = command.second.size() == 1 ? command.second.front() : std::string();
        bool own = false;
        const hx::ErrorID result = takeOwnOption(name, value, out, own);
        if (own && command.second.size() != 1)
            return refuse("the option " + dashed(name) + " needs exactly one value");
        if (result != hx::NoError)
            return result;
        if (!own) {
            handedOn.push_back(dashed(name));
            handedOn.insert(handedOn.end(), command.second.begin(), command.second.end());
        }
    }
    if (commandArguments.empty() || commandArguments.front().empty())
        return refuse("no program follows the \"--\"");
    for (const std::string& argument : commandArguments)
        out.command.push_back(expanded(argument));
    out.command.insert(out.command.end(), handedOn.begin(), handedOn.end());
    return hx::NoError;
}

} // namespace application::controller
