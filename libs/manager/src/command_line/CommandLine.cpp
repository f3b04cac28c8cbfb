#include "command_line/CommandLine.h"

#include "log/FullLog.h"
#include "tools/StringTools.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace hx {

using threading::LockableGuard;

cLArgInteger commandLineInterface::gDefaultArg;

namespace {

// Numbers every argument parse of every interface.
std::atomic<int64_t> positionOfArgs{0};

std::string indentHelp(const char* help)
{
    std::string indented = "    ";
    for (const char* c = help ? help : ""; *c; ++c) {
        indented += *c;
        if (*c == '\n')
            indented += "    ";
    }
    return indented;
}

std::string dashes(const std::string& name)
{
    return name.size() == 1 ? "-" : "--";
}

} // namespace

// The parser's messages are error records of the log with the site prefix of this unit.
void writeParserError(int line, const std::string& text)
{
    FullLog record(LogError);
    logSite(record.stream(), "libs/manager/src/command_line", line) << text << std::endl;
}

void commandLineInterface::writeOptionHelp(const std::string& name)
{
    FullLog record(LogError);
    printHelp(record.stream(), name);
}

// ---------------------------------------------------------------------------------------
// Construction and tokens

commandLineInterface::commandLineInterface(int argc, char** argv, commandLineInterface* parent, bool flag)
{
    Init(parent, flag);
    for (int i = 1; i < argc && argv; ++i)
        mTokens.emplace_back(argv[i] ? argv[i] : "");
}

commandLineInterface::commandLineInterface(const std::vector<std::string>& list, commandLineInterface* parent,
                                           bool flag)
{
    Init(parent, flag);
    if (!list.empty())
        mTokens.assign(list.begin() + 1, list.end());
}

commandLineInterface::commandLineInterface(const char* text, commandLineInterface* parent, bool flag)
{
    Init(parent, flag);
    init(text);
}

commandLineInterface::commandLineInterface(const std::string& text, commandLineInterface* parent, bool flag)
    : commandLineInterface(text.c_str(), parent, flag)
{
}

// A copy keeps its own command list: it is rebuilt from the tokens when needed.
commandLineInterface::commandLineInterface(const commandLineInterface& other) : threading::Lockable()
{
    copyFrom(other);
}

commandLineInterface& commandLineInterface::operator=(const commandLineInterface& other)
{
    if (this != &other) {
        LockableGuard guard(this);
        copyFrom(other);
    }
    return *this;
}

void commandLineInterface::copyFrom(const commandLineInterface& other)
{
    LockableGuard guard(const_cast<commandLineInterface*>(&other));
    mRegistered = other.mRegistered;
    mParsed = other.mParsed;
    mDepth = other.mDepth;
    mFlag = other.mFlag;
    mTokens = other.mTokens;
    mState = other.mState;
}

void commandLineInterface::markTokensChanged()
{
    mState = (mState & ~(Parsed | TokensChanged)) | TokensChanged;
}

void commandLineInterface::init(const char* text)
{
    LockableGuard guard(this);
    std::string copy = text ? text : "";
    std::vector<std::string> tokens;
    parseLine(tokens, copy.data(), 0);
    mTokens = std::move(tokens);
    markTokensChanged();
}

void commandLineInterface::init(const std::string& text)
{
    init(text.c_str());
}

void commandLineInterface::init(const std::vector<std::string>& list)
{
    LockableGuard guard(this);
    if (!list.empty())
        mTokens.assign(list.begin() + 1, list.end());
    markTokensChanged();
}

void commandLineInterface::init(int argc, const char** argv)
{
    LockableGuard guard(this);
    mTokens.clear();
    for (int i = 1; i < argc && argv; ++i)
        mTokens.emplace_back(argv[i] ? argv[i] : "");
    markTokensChanged();
}

void commandLineInterface::push_back(const std::string& token)
{
    LockableGuard guard(this);
    mTokens.push_back(token);
    markTokensChanged();
}

void commandLineInterface::clear()
{
    LockableGuard guard(this);
    mTokens.clear();
    markTokensChanged();
}

// ---------------------------------------------------------------------------------------
// Registry

bool commandLineInterface::registerOption(const char* name, const char* help, int options,
                                          const std::vector<const commandLineArgument*>& prototypes)
{
    LockableGuard guard(this);
    mState = (mState & ~(Parsed | OptionsChanged)) | OptionsChanged;
    if (findRegistered(name ? name : ""))
        return false;
    CL_CLUSTER option;
    option.name = name ? name : "";
    option.help = indentHelp(help);
    option.options = options;
    for (const commandLineArgument* prototype : prototypes)
        if (prototype != &gDefaultArg)
            option.prototypes.emplace_back(prototype->getCopy(nullptr));
    mRegistered.push_back(std::move(option));
    return true;
}

const CL_CLUSTER* commandLineInterface::findRegistered(const std::string& name) const
{
    for (auto it = mRegistered.rbegin(); it != mRegistered.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

bool commandLineInterface::hasArgument(const char* name) const
{
    LockableGuard guard(const_cast<commandLineInterface*>(this));
    return findRegistered(name ? name : "") != nullptr;
}

CL_CLUSTER* commandLineInterface::pushBackDefaultArgumentList(const char* name)
{
    LockableGuard guard(this);
    const CL_CLUSTER* option = findRegistered(name ? name : "");
    if (!option)
        return nullptr;
    CL_CLUSTER occurrence = *option;
    occurrence.depth = 0;
    occurrence.values = option->prototypes;
    mParsed.push_back(std::move(occurrence));
    return &mParsed.back();
}

void commandLineInterface::SetState(int state)
{
    LockableGuard guard(this);
    mState = (state & Parsed) ? state : (state | (mState & ~Parsed));
}

int commandLineInterface::GetState() const
{
    LockableGuard guard(const_cast<commandLineInterface*>(this));
    return mState;
}

// ---------------------------------------------------------------------------------------
// Tokenizing one line

int commandLineInterface::parseLine(std::vector<std::string>& out, char* text, int mode)
{
    if (mode < 0 || mode > 3 || !text)
        return mode;
    std::string current;
    if (mode == 3 && !out.empty()) {
        // a quoted token of an earlier line goes on here, one line end between the lines
        current = out.back() + "\n";
        out.pop_back();
    } else if (mode == 1) {
        mode = 0;
    }
    auto endWord = [&] {
        if (mode == 1)
            out.push_back(current);
        current.clear();
        mode = 0;
    };

    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        char& c = text[i];
        const char next = text[i + 1];
        if (mode == 2) {
            if (c == '*' && next == '/') {
                mode = 0;
                ++i;
            }
            continue;
        }
        if (mode == 3) {
            current += c;
            if (c == '"') {
                out.push_back(current);
                current.clear();
                mode = 0;
            }
            continue;
        }
        const char before = i == 0 ? '\0' : text[i - 1];
        if (std::strchr(",;()\t", c))
            c = ' ';
        else if (std::strchr("+|=", c) && (i == 0 || before == ' ' || before == '\t'))
            c = ' ';
        if (c == '/' && next == '/' && (i == 0 || (before != ':' && before != '/'))) {
            endWord();
            return 0;
        }
        if (c == '/' && next == '*') {
            endWord(); // a word directly before the comment is kept
            mode = 2;
            ++i;
            continue;
        }
        if (c == '"') {
            // the characters of a word directly before the quote stay in front of it
            current += c;
            mode = 3;
        } else if (c == ' ' || c == '\n') {
            endWord();
        } else {
            current += c;
            mode = 1;
        }
    }
    if (mode == 1)
        endWord();
    else if (mode == 3)
        out.push_back(current); // as far as it goes; the next line continues it
    return mode;
}

// ---------------------------------------------------------------------------------------
// Commands and parsing

void splitIntoCommands(commandLineInterface::CommandList& out, const std::vector<std::string>& tokens)
{
    out.commands.clear();
    for (const std::string& token : tokens) {
        if (token.size() >= 2 && token.compare(0, 2, "--") == 0) {
            out.commands.emplace_back(token.substr(2), std::vector<std::string>());
        } else if (token.size() >= 2 && token[0] == '-') {
            for (size_t i = 1; i < token.size(); ++i)
                out.commands.emplace_back(std::string(1, token[i]), std::vector<std::string>());
        } else {
            if (out.commands.empty())
                out.commands.emplace_back(std::string(), std::vector<std::string>());
            out.commands.back().second.push_back(std::removeQuotationMarks(token));
        }
    }
}

void commandLineInterface::parseIfChanged(int bits)
{
    if (mState & bits)
        parseArguments(false);
}

bool commandLineInterface::parseArguments(bool report)
{
    LockableGuard guard(this);
    if (mState & TokensChanged)
        BuildCommands(mCommands, mTokens);
    mParsed.clear();
    mState = Parsed;

    bool result = true;
    std::vector<std::string> leftovers;
    const size_t count = mCommands.commands.size();
    for (size_t i = 0; i < count; ++i) {
        Command& command = mCommands.commands[i];
        if (command.first.empty())
            continue;
        result = parseCommand(command, report, leftovers);
        if (report && !result)
            break;
    }
    if (!leftovers.empty())
        mCommands.add("", leftovers);

    for (auto it = mParsed.rbegin(); it != mParsed.rend(); ++it)
        if ((it->options & CL_BUILTIN_AFTER_ALL) == CL_BUILTIN_AFTER_ALL)
            return executeBuiltInArguments(*it, report);
    return result;
}

bool commandLineInterface::parseCommand(Command& command, bool report, std::vector<std::string>& leftovers)
{
    const CL_CLUSTER* option = findRegistered(command.first);
    if (!option) {
        if (report)
            writeParserError(__LINE__, "cmd parser error: a command named \"" + command.first + "\" is unknown!");
        return !report;
    }
    CL_CLUSTER occurrence = *option;
    occurrence.values = option->prototypes;

    std::vector<std::string>& arguments = command.second;
    const size_t m = option->prototypes.size();
    while (arguments.size() > m) {
        // the surplus leaves the command, so a later parse does not collect it again
        leftovers.insert(leftovers.begin(), arguments.back());
        arguments.pop_back();
    }
    const size_t n = arguments.size();
    for (size_t k = n; k < m; ++k) {
        if (!option->prototypes[k]->hasValue()) {
            if (report) {
                writeParserError(__LINE__, "cmd parser error: you overhanded to few parameters for option \"" +
                                 dashes(command.first) + command.first + "\"!");
                writeParserError(__LINE__, "        review the syntax of the command:");
                writeOptionHelp(command.first);
            }
            return false;
        }
    }
    for (size_t k = n; k-- > 0;) {
        if (!occurrence.values[k]->parseArgument(arguments[k].c_str(), static_cast<int>(positionOfArgs++))) {
            writeParserError(__LINE__, "cmd parser error: in the parameters of \"" + command.first + "\"!");
            writeParserError(__LINE__, "        " + occurrence.values[k]->getErrorText());
            writeParserError(__LINE__, "        review the syntax of the command:");
            writeOptionHelp(command.first);
            return false;
        }
    }
    if (option->options & CL_ONLY_LAST) {
        auto earlier = std::find_if(mParsed.begin(), mParsed.end(),
                                    [&](const CL_CLUSTER& parsed) { return parsed.name == command.first; });
        if (earlier != mParsed.end())
            mParsed.erase(earlier);
    }
    occurrence.depth = mDepth;
    mParsed.push_back(std::move(occurrence));
    if ((option->options & CL_BUILTIN_AFTER_ALL) == CL_BUILTIN)
        return executeBuiltInArguments(mParsed.back(), report);
    return true;
}

CL_CLUSTER* commandLineInterface::getArgumentList(const char* name, int n, int* index)
{
    LockableGuard guard(this);
    parseIfChanged(TokensChanged | OptionsChanged);
    const std::string wanted = name ? name : "";
    int seen = 0;
    for (size_t i = 0; i < mParsed.size(); ++i) {
        if (mParsed[i].name != wanted)
            continue;
        if (seen++ == n) {
            if (index)
                *index = static_cast<int>(i);
            return &mParsed[i];
        }
    }
    return nullptr;
}

void commandLineInterface::ExtractToCommands(CommandList& out) const
{
    auto* self = const_cast<commandLineInterface*>(this); // parsing only fills caches
    LockableGuard guard(self);
    self->parseIfChanged(TokensChanged);
    out.commands = mCommands.commands;
}

// ---------------------------------------------------------------------------------------
// Command list

void commandLineInterface::CommandList::init(const commandLineInterface& source)
{
    commands.clear();
    source.ExtractToCommands(*this);
}

void commandLineInterface::CommandList::add(const std::string& name, const std::vector<std::string>& arguments)
{
    commands.emplace_back(name, arguments);
}

bool commandLineInterface::CommandList::has(const std::string& name) const
{
    return std::any_of(commands.begin(), commands.end(), [&](const Command& c) { return c.first == name; });
}

void commandLineInterface::CommandList::erase(const std::string& name)
{
    commands.erase(std::remove_if(commands.begin(), commands.end(), [&](const Command& c) { return c.first == name; }),
                   commands.end());
}

void commandLineInterface::CommandList::eraseBuildInCommands()
{
    for (const char* name : {"I", "H", "V", "echo"})
        erase(name);
}

std::string commandLineInterface::CommandList::getAsCmdLine() const
{
    std::string written;
    for (const Command& command : commands) {
        if (!command.first.empty())
            written += " " + dashes(command.first) + command.first;
        for (const std::string& argument : command.second) {
            written += " ";
            const bool innerBlank = std::str_trim(argument, ' ').find(' ') != std::string::npos;
            written += innerBlank ? std::addQuotationMarks(argument) : argument;
        }
    }
    return " " + std::str_trim(written, ' ');
}

std::vector<std::string> commandLineInterface::CommandList::getAsWords() const
{
    std::vector<std::string> words;
    for (const Command& command : commands) {
        if (!command.first.empty())
            words.push_back(dashes(command.first) + command.first);
        for (const std::string& argument : command.second) {
            const bool readsAsOption = argument.size() >= 2 && argument[0] == '-';
            words.push_back(readsAsOption ? std::addQuotationMarks(argument) : argument);
        }
    }
    return words;
}

// ---------------------------------------------------------------------------------------
// The global instance

commandLineInterface* commandLineInterface::globalInstancePtr(commandLineInterface* source, const char* text, int argc,
                                                              char** argv)
{
    static std::unique_ptr<commandLineInterface> global(new commandLineInterface(0, nullptr, nullptr, true));
    static bool wasInitialized = false;
    LockableGuard guard(global.get());
    if (source) {
        LockableGuard sourceGuard(source);
        if (source != global.get()) {
            global->mRegistered = source->mRegistered;
            global->mParsed = source->mParsed;
            global->mTokens = source->mTokens;
        }
        global->mDepth = source->mDepth;
        global->mFlag = source->mFlag;
        global->mState = source->mState;
        wasInitialized = true;
    }
    if (text) {
        global->init(text);
        wasInitialized = true;
    }
    if (argc != 0 && argv) {
        global->init(argc, const_cast<const char**>(argv));
        wasInitialized = true;
        return global.get();
    }
    return wasInitialized ? global.get() : nullptr;
}

commandLineInterface* commandLineInterface::globalInstance(const char* text, int argc, char** argv)
{
    return globalInstancePtr(nullptr, text, argc, argv);
}

commandLineInterface* commandLineInterface::globalInstance(commandLineInterface& source)
{
    return globalInstancePtr(&source, nullptr, 0, nullptr);
}

// ---------------------------------------------------------------------------------------
// Reading options

namespace {

commandLineInterface* global()
{
    commandLineInterface* instance = commandLineInterface::globalInstance();
    return instance ? instance : commandLineInterface::globalInstancePtr(nullptr, "", 0, nullptr);
}

const commandLineArgument* firstValue(const CL_CLUSTER* occurrence)
{
    return occurrence && !occurrence->values.empty() ? occurrence->values.front().get() : nullptr;
}

void registerText(commandLineInterface& commandLine, const char* name)
{
    if (!commandLine.hasArgument(name))
        commandLine.addArgument(name, name, CL_ONLY_LAST, cLArgString(""));
}

} // namespace

// Each reading function holds the interface's lock from registering the name until the value is
// copied out: a registration on another thread re-parses, which frees every occurrence.

bool hasOption(commandLineInterface& commandLine, const char* name)
{
    LockableGuard guard(&commandLine);
    if (!commandLine.hasArgument(name))
        commandLine.addArgument(name, name, CL_ONLY_LAST);
    return commandLine.getArgumentList(name, 0) != nullptr;
}

bool hasOption(const char* name)
{
    return hasOption(*global(), name);
}

bool hasOptionString(commandLineInterface& commandLine, const char* name)
{
    LockableGuard guard(&commandLine);
    registerText(commandLine, name);
    return commandLine.getArgumentList(name, 0) != nullptr;
}

bool hasOptionString(const char* name)
{
    return hasOptionString(*global(), name);
}

long getOptionInt(commandLineInterface& commandLine, const char* name, int defaultValue)
{
    LockableGuard guard(&commandLine);
    if (!commandLine.hasArgument(name))
        commandLine.addArgument(name, name, CL_ONLY_LAST, cLArgInteger(-1));
    const commandLineArgument* value = firstValue(commandLine.getArgumentList(name, 0));
    if (!value)
        return defaultValue;
    return value->getType() == 3 ? 0 : static_cast<long>(value->getIntValue());
}

long getOptionInt(const char* name, int defaultValue)
{
    return getOptionInt(*global(), name, defaultValue);
}

std::string getFirstOptionString(commandLineInterface& commandLine, const char* name, const std::string& defaultValue)
{
    LockableGuard guard(&commandLine);
    registerText(commandLine, name);
    const commandLineArgument* value = firstValue(commandLine.getArgumentList(name, 0));
    return value ? value->getValueText() : defaultValue;
}

std::string getFirstOptionString(const char* name, const std::string& defaultValue)
{
    return getFirstOptionString(*global(), name, defaultValue);
}

std::string getLastOptionString(commandLineInterface& commandLine, const char* name, const std::string& defaultValue)
{
    LockableGuard guard(&commandLine);
    registerText(commandLine, name);
    const CL_CLUSTER* last = nullptr;
    for (int n = 0; const CL_CLUSTER* occurrence = commandLine.getArgumentList(name, n); ++n)
        last = occurrence;
    const commandLineArgument* value = firstValue(last);
    return value ? value->getValueText() : defaultValue;
}

std::string getLastOptionString(const char* name, const std::string& defaultValue)
{
    return getLastOptionString(*global(), name, defaultValue);
}

std::string extractIDFromPath(const std::string& executablePath)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (size_t slash; (slash = executablePath.find('/', start)) != std::string::npos; start = slash + 1)
        components.push_back(executablePath.substr(start, slash - start));
    components.push_back(executablePath.substr(start));
    if (components.size() < 4)
        return "";
    const std::string& bundle = components[components.size() - 4];
    std::vector<std::string> parts;
    start = 0;
    for (size_t dot; (dot = bundle.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(bundle.substr(start, dot - start));
    parts.push_back(bundle.substr(start));
    std::string candidate;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == "c" || parts[i] == "C")
            candidate = parts[i + 1];
    return candidate;
}

std::string extractIDFromPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? extractIDFromPath(std::string(path, static_cast<size_t>(length))) : std::string();
}

std::string getIDFromBundleName(commandLineInterface& commandLine, const char* name, const std::string& defaultValue)
{
    registerText(commandLine, name);
    const std::string id = extractIDFromPath();
    return id.empty() ? defaultValue : id;
}

bool isOneOf(char c, const char* set)
{
    return std::strchr(set, c) != nullptr;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\0';
}

} // namespace hx
