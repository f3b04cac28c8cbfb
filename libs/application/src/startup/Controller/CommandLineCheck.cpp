#include "startup/Controller/CommandLineCheck.h"

#include "StartModes.h"
#include "io/Path.h"
#include "startup/Controller/StartupModel.h"
#include "tools/StringTools.h"
#include "command_line/DelayedStart.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "log/LogCleaner.h"
#include "recording/flash/SWF_Movie.h"
#include "startup/MelkoStartModeConfig.h"
#include "startup/SecretOption.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsServiceRestarter.h"
#include "startup/Templates/PsExecCommand.h"
#include "transport/CACertStore.h"
#include "transport/Channels/FlowLog.h"

#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace application::controller {

namespace {

// The options of the parser itself: option files, help, version and echo.
bool isBuiltIn(const std::string& name)
{
    return name == "I" || name == "H" || name == "V" || name == "echo";
}

bool isSecret(const std::string& name)
{
    return name == AsRemoteHostConfigurator::cSettingsPassword || name == AsRemoteHostConfigurator::cAccessPassword;
}

std::string dashed(const std::string& name)
{
    return (name.size() == 1 ? "-" : "--") + name;
}

std::string optionFileOf(const hx::commandLineInterface::Command& command)
{
    return command.second.empty() ? std::string() : std::removeQuotationMarks(command.second.front());
}

bool isMissing(const std::string& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) != 0 && errno == ENOENT;
}

std::string namesOf(const hx::EnumNameTable& table)
{
    std::string text;
    for (const auto& [value, name] : table)
        text += "\n    " + name;
    return text;
}

// Some help texts are kept in Latin-1, as the tables they come from keep them; a line that is
// not UTF-8 is one of those.
std::string inUtf8(const std::string& line)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(line.data(), static_cast<int>(line.size()), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return line;
    return QString::fromLatin1(line.data(), static_cast<int>(line.size())).toStdString();
}

// The option's values as a message shows them, joined by blanks; the password among the log
// options' arguments is replaced, as the log replaces it. Where the option was given more words
// than it takes, the password's blanks may have split it: nothing from it on is shown.
std::string shownValues(const hx::commandLineInterface::Command& command, bool surplus = false)
{
    const bool holdsPassword = dashed(command.first) == hx::cEnableLogCommandLineMarker;
    std::string text;
    for (size_t i = 0; i < command.second.size(); ++i) {
        const bool password = holdsPassword && static_cast<int>(i) + 1 == hx::cEnableLogPasswordArgument;
        text += (i == 0 ? "" : " ") + (password ? std::string(hx::cReplacement) : command.second[i]);
        if (password && surplus)
            break;
    }
    return text;
}

std::string surplusRefusal(const hx::commandLineInterface::Command& command, size_t taken)
{
    std::ostringstream text;
    text << "option " << dashed(command.first) << " takes ";
    if (taken == 0) {
        text << "no value: \"" << shownValues(command, true) << "\"";
        return text.str();
    }
    text << taken << (taken == 1 ? " value" : " values") << ", not " << command.second.size() << ": \""
         << shownValues(command, true) << "\" (a value with blanks is given in quotation marks)";
    return text.str();
}

// The start reads such an option's last occurrence alone: an earlier one counts for nothing.
bool isLastGiven(const hx::commandLineInterface::CommandList& commands,
                 const hx::commandLineInterface::Command& command)
{
    const auto last = std::find_if(commands.commands.rbegin(), commands.commands.rend(),
                                   [&command](const auto& given) { return given.first == command.first; });
    return &*last == &command;
}

} // namespace

CommandLineCheck::CommandLineCheck(hx::commandLineInterface& commandLine)
    : CommandLineCheck(commandLine, StartupModel::defaultOptionFile(hx::io::getProcessPathWithName()))
{
}

CommandLineCheck::CommandLineCheck(hx::commandLineInterface& commandLine, std::string defaultOptionFile)
    : mCommandLine(commandLine), mDefaultOptionFile(std::move(defaultOptionFile))
{
    registerOptions(mCommandLine);
}

void CommandLineCheck::registerOptions(hx::commandLineInterface& commandLine)
{
    melko::MelkoStartModeConfig::initCommandLine(commandLine);
    hx::DelayedStart::setupCommandLine(commandLine);
    dm::Configuration_w_Qt::registerOptions(commandLine);
    PsExecCommand::registerOptions(commandLine);
    // The options read only by their readers, registered as those readers register them.
    for (const char* flag : {AsRemoteHostConfigurator::cEnableSettingsPassword,
                             AsRemoteHostConfigurator::cDisableSettingsPassword, ::service::SWF_Movie::cDebugOption})
        hx::hasOption(commandLine, flag);
    for (const char* text : {quvenal::GATEWAY_SERVER, AsServiceRestarter::cProgramOption,
                             AsRemoteHostConfigurator::cSettingsPassword, AsRemoteHostConfigurator::cPreferredCompany,
                             AsRemoteHostConfigurator::cAccessPassword, AsRemoteHostConfigurator::cRegisterAtCompany,
                             AsRemoteHostConfigurator::cRemoveRemoteProcDll, sl::FlowLog::kOption})
        hx::hasOptionString(commandLine, text);
}

CommandLineCheck::Outcome CommandLineCheck::check(std::ostream& errors)
{
    // The commands as given: the parse hands the words an option does not take on as free
    // words, which nothing reads, so "--SessionId 123 456" would start for session 123. Every
    // occurrence is checked for its form, an earlier one the start does not read too, as a
    // mistyped one is a mistake whichever wins; the operator root's file only where it counts.
    hx::commandLineInterface::CommandList commands;
    mCommandLine.BuildCommands(commands, mCommandLine.tokens());
    Outcome outcome = Run;
    for (const hx::commandLineInterface::Command& command : commands.commands) {
        const std::string& name = command.first;
        if (name == "help" || name == "H")
            return ShowHelp;
        // A secret's words are never repeated: its own check below refuses a count other than one.
        if (!name.empty() && mCommandLine.hasArgument(name.c_str()) && !isSecret(name)) {
            const size_t taken = valuesTaken(command);
            if (taken < command.second.size()) {
                errors << surplusRefusal(command, taken) << std::endl;
                outcome = Refuse;
                continue;
            }
        }
        if (name == "I" && !hx::commandLineInterface::readsOptionFile(optionFileOf(command))) {
            checkUnreadOptionFile(optionFileOf(command), errors, outcome);
            continue;
        }
        if (name.empty() || isBuiltIn(name))
            continue;
        if (!mCommandLine.hasArgument(name.c_str())) {
            errors << "unknown option " << dashed(name) << std::endl;
            outcome = Refuse;
        } else if (isSecret(name)) {
            // Checked here so that a refused password ends the process before anything is
            // written; the value itself is never repeated.
            if (!SecretOption::acceptable(command.second)) {
                errors << SecretOption::refusal(name) << std::endl;
                outcome = Refuse;
            }
        } else if (!wellFormed(command)) {
            errors << "bad value for option " << dashed(name) << ": \"" << shownValues(command) << "\"" << std::endl;
            outcome = Refuse;
        } else if (name == dm::Configuration_w_Qt::cOperatorRootCertificate && isLastGiven(commands, command)) {
            checkOperatorRoot(optionFileOf(command), errors, outcome);
        }
    }
    if (outcome == Refuse)
        errors << "--help lists the options" << std::endl;
    return outcome;
}

// An option file named by the user that is not read would start the client without its options
// and without a word. The file a start without arguments looks for beside the executable may be
// missing, and one there that is not read (a volume without Unix modes shows every file
// executable, a file only another user may read) leaves such a start, often an unattended
// autostart, with its defaults as before: it is named, and the start goes on.
void CommandLineCheck::checkUnreadOptionFile(const std::string& file, std::ostream& errors, Outcome& outcome) const
{
    if (file == mDefaultOptionFile) {
        if (!isMissing(file))
            errors << "the option file \"" << file
                   << "\" beside the program is not read (it takes a readable regular file that nobody may "
                      "execute): the client starts without it"
                   << std::endl;
        return;
    }
    errors << "option -I refused: \"" << file
           << "\" is no option file: it takes an existing, readable regular file that nobody may execute" << std::endl;
    outcome = Refuse;
}

hx::commandLineInterface CommandLineCheck::alone(const hx::commandLineInterface::Command& command) const
{
    // Handed on word by word as the start reads them: an argument that reads as options, given
    // in quotation marks, would otherwise be split again into options of its own.
    hx::commandLineInterface::CommandList list;
    list.add(command.first, command.second);
    std::vector<std::string> tokens = list.getAsWords();
    tokens.insert(tokens.begin(), std::string()); // the list form skips its first word
    hx::commandLineInterface single(mCommandLine);
    single.init(tokens);
    return single;
}

// The client would start without the root and log only that the file is not usable, while its
// HTTPS connections to the operator's servers fail. An empty name stands for none.
void CommandLineCheck::checkOperatorRoot(const std::string& file, std::ostream& errors, Outcome& outcome)
{
    if (file.empty() || ::sl::CACertStore::takesOperatorRoot(file))
        return;
    errors << "option " << dashed(dm::Configuration_w_Qt::cOperatorRootCertificate) << " refused: \"" << file
           << "\" is no certificate file: it takes a readable regular file of at most "
           << ::sl::CACertStore::cMaxRootFileSize / 1024 << " KiB holding a PEM certificate" << std::endl;
    outcome = Refuse;
}

bool CommandLineCheck::wellFormed(const hx::commandLineInterface::Command& command) const
{
    hx::commandLineInterface single = alone(command);
    return single.parseArguments(false) && melko::MelkoStartModeConfig::namesKnownModes(single);
}

size_t CommandLineCheck::valuesTaken(const hx::commandLineInterface::Command& command) const
{
    // The parse leaves the option only the words it takes.
    hx::commandLineInterface single = alone(command);
    single.parseArguments(false);
    hx::commandLineInterface::CommandList parsed;
    single.ExtractToCommands(parsed);
    return parsed.commands.empty() ? 0 : parsed.commands.front().second.size();
}

void CommandLineCheck::printHelp(std::ostream& out)
{
    out << "usage: client [--StartMode MODE] [--startPrivilege PRIVILEGE] [OPTION...]\n"
        << "MODE is one of:" << namesOf(quvenal::MelkoStartMode2String()) << "\n"
        << "PRIVILEGE is one of:" << namesOf(quvenal::PrivilegesOfProcess2String()) << "\n"
        << "The options:" << std::endl;
    std::stringstream help;
    mCommandLine.executeHelp(help);
    for (std::string line; std::getline(help, line);)
        out << inUtf8(line) << '\n';
    out << std::flush;
}

} // namespace application::controller
