// Option files, the built-in options and the help of the command line.
#include "command_line/CommandLine.h"

#include "io/unix/RegularFile.h"
#include "tools/StringTools.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <streambuf>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx {

using threading::LockableGuard;

void writeParserError(int line, const std::string& text);

namespace {

const char* const kIncludeHelp =
    "Specify a file containing more options/files.                       \n"
    "In contrast to the standard command line, allows this file also                       \n"
    "comments in a C known manner, additional characters for a better \t\t\t\t\t  \n"
    "reading of the file and again include commands (I), until a \t\t\t\t\t  \n"
    "nested deep of 32.\t\t\t\t\t  \n"
    "Additional allowed characters, without any meaning then better reading are:\t\t\t\t\t  \n"
    " = ; | + , thus, you have various possibilities to describe \t\t\t\t\t  \n"
    "the same command in any input file";

// A stream that discards everything written into it.
class DiscardingStream : public std::ostream {
public:
    DiscardingStream() : std::ostream(&mBuffer) {}

private:
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    } mBuffer;
};

// Only existing regular files that nobody may execute are read as option files.
bool isReadableOptionFile(const std::string& name)
{
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// The option file open for reading, or -1. Looked at before it is opened, so that a device file
// is never opened, and opened without waiting, so that a FIFO put at the name after the look
// does not hold the open.
int openOptionFile(const std::string& name)
{
    return isReadableOptionFile(name) ? io::openRegularFollowingLinks(name, O_RDONLY | O_NOCTTY) : -1;
}

// Editors that save UTF-8 with a byte order mark put it before the first option, which would
// then read as no option at all; the mark is skipped there alone.
void skipByteOrderMark(std::FILE* file)
{
    static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    for (unsigned char expected : mark) {
        const int c = std::fgetc(file);
        if (c != expected) {
            std::rewind(file);
            return;
        }
    }
}

// Reads an option file into tokens; lines end at a line feed, a carriage return or both.
// Answers the tokenizer's mode at the end: not 0 when a comment or quoted token is left open.
bool readOptionFile(const std::string& name, std::vector<std::string>& tokens, int& mode)
{
    const int descriptor = openOptionFile(name);
    if (descriptor < 0)
        return false;
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (!file) {
        ::close(descriptor);
        return false;
    }
    skipByteOrderMark(file);
    mode = 0;
    std::string line;
    bool pendingCarriageReturn = false;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n' && pendingCarriageReturn) {
            pendingCarriageReturn = false;
            continue;
        }
        pendingCarriageReturn = c == '\r';
        if (c == '\n' || c == '\r' || c == '\0') {
            mode = commandLineInterface::parseLine(tokens, line.data(), mode);
            line.clear();
            continue;
        }
        line += static_cast<char>(c);
    }
    if (!line.empty())
        mode = commandLineInterface::parseLine(tokens, line.data(), mode);
    std::fclose(file);
    return true;
}

} // namespace

bool commandLineInterface::readsOptionFile(const std::string& name)
{
    const int file = openOptionFile(name);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

void commandLineInterface::Init(commandLineInterface* parent, bool flag)
{
    LockableGuard guard(this);
    if (!parent) {
        mDepth = 0;
        mFlag = flag;
        markTokensChanged();
        addArgument("I", kIncludeHelp, CL_BUILTIN, cLArgFile(FILE_ACCESS_NONE));
        addArgument("H", "display this text then exit.", CL_BUILTIN);
        addArgument("V", "shows the version of this interface and sonic.", CL_BUILTIN);
        addArgument("echo",
                    "This shows the parsed arguments in the order of their.                     \n"
                    "occuration. The content of included files appears indented.",
                    CL_BUILTIN_AFTER_ALL);
        return;
    }
    LockableGuard parentGuard(parent);
    mDepth = parent->mDepth + 1;
    mRegistered = parent->mRegistered;
    mFlag = parent->mFlag;
    mState = (parent->mState & Parsed) ? parent->mState : (parent->mState | (mState & ~Parsed));
    if (mDepth > kMaxIncludeDepth) {
        writeParserError(__LINE__, "cmd parser error: there is a nested include structure, higher than 32, exit");
        std::exit(1);
    }
}

bool commandLineInterface::BuildCommands(CommandList& out, const std::vector<std::string>& tokens)
{
    LockableGuard guard(this);
    std::vector<CommandList> levels(1);
    splitIntoCommands(levels[0], tokens);
    std::set<std::string> read;
    for (size_t level = 0; level < levels.size(); ++level) {
        for (size_t i = 0; i < levels[level].commands.size(); ++i) {
            const Command command = levels[level].commands[i];
            if ((command.first != "I" && !command.first.empty()) || command.second.empty())
                continue;
            const std::string name = std::removeQuotationMarks(command.second.front());
            if (name.empty() || !read.insert(name).second || !isReadableOptionFile(name))
                continue;
            std::vector<std::string> fileTokens{name}; // the list form skips its first element
            int mode = 0;
            if (!readOptionFile(name, fileTokens, mode))
                break; // the rest of this level is not examined
            if (mode != 0) {
                writeParserError(__LINE__, "cmd parser error: unexpected end of file in while including \"" + name + "\"!");
                continue;
            }
            commandLineInterface child(fileTokens, this, true);
            CommandList childCommands;
            splitIntoCommands(childCommands, child.mTokens);
            levels.push_back(std::move(childCommands));
        }
    }
    out.commands.clear();
    for (const CommandList& level : levels)
        out.commands.insert(out.commands.end(), level.commands.begin(), level.commands.end());
    return true;
}

bool commandLineInterface::executeBuiltInArguments(CL_CLUSTER& occurrence, bool report)
{
    if (occurrence.name == "H") {
        if (!report)
            return false;
        DiscardingStream sink;
        executeHelp(sink);
        std::exit(0);
    }
    if (occurrence.name == "I" && !occurrence.values.empty())
        return true;
    if (occurrence.name == "echo") {
        if (report) {
            DiscardingStream sink;
            for (CL_CLUSTER& parsed : mParsed)
                for (clPtr& value : parsed.values)
                    sink << value->getHelpText() << value->toStr();
        }
        return true;
    }
    if (occurrence.name == "V")
        return true;
    if (report)
        writeParserError(__LINE__, "cmd parser error: a built-in command named \"" + occurrence.name + "\" is unknown!");
    return false;
}

std::ostream& commandLineInterface::printHelp(std::ostream& os, const std::string& name)
{
    LockableGuard guard(this);
    os << "\n" << std::flush;
    const CL_CLUSTER* option = findRegistered(name);
    if (!option)
        return os;
    os << (name.size() == 1 ? "-" : "--") << name << " ";
    for (const clPtr& prototype : option->prototypes) {
        if (prototype->hasValue())
            os << "[";
        os << "<" << prototype->getHelpText() << ">";
        if (prototype->hasValue())
            os << " = \"" << prototype->toStr() << "\"]";
    }
    os << "\n" << std::flush;
    if (option->options & CL_REMOTE_EXECUTABLE)
        os << "    Note: This command is remote executable.\n";
    os << option->help << "\n";
    return os;
}

std::ostream& commandLineInterface::executeHelp(std::ostream& sink)
{
    LockableGuard guard(this);
    auto pass = [&](auto wanted) {
        for (auto it = mRegistered.rbegin(); it != mRegistered.rend(); ++it)
            if (wanted(it->options))
                printHelp(sink, it->name);
    };
    pass([](int options) { return (options & CL_BUILTIN) != 0; });
    pass([](int options) { return (options & (CL_BUILTIN | CL_HELP_LAST_GROUP)) == 0; });
    pass([](int options) { return (options & CL_BUILTIN) == 0 && (options & CL_HELP_LAST_GROUP) != 0; });
    return sink;
}

} // namespace hx
