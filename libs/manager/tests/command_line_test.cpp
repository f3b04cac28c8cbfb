/*
 * Checks the command-line parser layer by layer: lines are cut into tokens, tokens are grouped
 * into commands, and a commandLineInterface matches commands against registered prototypes and
 * answers typed reads. Most tests hand the text to the constructor first, then register prototypes
 * or let the reading functions do so, because an occurrence can be read only once its name is
 * registered. The helpers turn tokens and command lists into values that compare easily, and
 * option files live in a temporary folder tied to a local object. Further tests cover a FIFO in an
 * option file's place, reads during registration, and the nesting limit.
 */
#include "command_line/CommandLine.h"
#include "support/FilteredCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace hx;
using Tokens = std::vector<std::string>;

namespace {

// Takes the line by value because parseLine gets a writable pointer to its characters. The mode
// carries the state a previous line left behind, 0 for none; the state after this line goes to
// endMode if the caller asks for it.
Tokens tokenize(std::string line, int mode = 0, int* endMode = nullptr)
{
    Tokens out;
    const int end = commandLineInterface::parseLine(out, line.data(), mode);
    if (endMode)
        *endMode = end;
    return out;
}

// Writes each command as its name and arguments in brackets, so that order and grouping can be
// compared as text. Command x with argument 5 becomes "[x 5]"; a command without a name keeps the
// blank, so free arguments 2 and 3 become "[ 2 3]".
std::string commandsOf(const commandLineInterface& commandLine)
{
    commandLineInterface::CommandList list;
    list.init(commandLine);
    std::string text;
    for (const auto& [name, arguments] : list.commands) {
        text += "[" + name;
        for (const std::string& argument : arguments)
            text += " " + argument;
        text += "]";
    }
    return text;
}

// A private folder for option files, removed afterwards.
class OptionFolder {
public:
    OptionFolder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/melko_options_XXXXXX";
        mPath = mkdtemp(pattern);
    }
    ~OptionFolder() { std::system(("rm -rf '" + mPath + "'").c_str()); }
    // Returns the full path, ready to be put into a command line or into another option file.
    std::string write(const std::string& name, const std::string& content, mode_t mode = 0644)
    {
        const std::string path = mPath + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the mode is changed and before a parser opens the file.
        std::ofstream(path, std::ios::binary) << content;
        // Sets the permission bits exactly, whatever the umask took away when the file was
        // created. A test depends on 0755 arriving as given.
        chmod(path.c_str(), mode);
        return path;
    }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

} // namespace

TEST(CommandLineTest, TokenizerTable)
{
    struct Case {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"x = y", {"x", "y"}},
        {"x =y", {"x", "y"}},
        {"x,y", {"x", "y"}},
        {"x=y", {"x=y"}},
        {"+5", {"5"}},
        {"a +5", {"a", "5"}},
        {"x // note", {"x"}},
        {"a://b/c", {"a://b/c"}},
        {"x /* a */ y", {"x", "y"}},
        {"\"a b\" c", {"\"a b\"", "c"}},
        {"--y 7;", {"--y", "7"}},
        {"name=\"a b\"", {"name=\"a b\""}}, // the word before a quote is kept
        {"x/* c */y", {"x", "y"}},           // and so is a word before a comment
        {"a\tb(c)", {"a", "b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenize(c.line), c.tokens) << c.line;
}

// parseLine returns the state to pass in with the next line: 2 inside a block comment, 3 inside
// quotes, 0 when nothing is open. Tokens are appended to the same list, so x from the first line
// is still there after the second.
TEST(CommandLineTest, CommentsAndQuotesSpanLines)
{
    int mode = 0;
    Tokens out = tokenize("x /* open", 0, &mode);
    EXPECT_EQ(mode, 2);
    std::string next = "still */ y";
    mode = commandLineInterface::parseLine(out, next.data(), mode);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(out, (Tokens{"x", "y"}));

    Tokens quoted;
    std::string first = "\"a b";
    mode = commandLineInterface::parseLine(quoted, first.data(), 0);
    EXPECT_EQ(mode, 3);
    std::string second = "c\" d";
    mode = commandLineInterface::parseLine(quoted, second.data(), mode);
    EXPECT_EQ(mode, 0);
    // Neither input line holds a line break; the parser puts one between the two halves of the
    // quoted token. The quotes themselves stay on at this stage and are taken off when tokens
    // become commands.
    EXPECT_EQ(quoted, (Tokens{"\"a b\nc\"", "d"}));
}

TEST(CommandLineTest, SplittingTokensIntoCommands)
{
    commandLineInterface::CommandList list;
    // Seven tokens give six commands. "-5" is an option named 5 and not a negative number, "--"
    // and "-" together leave one nameless command holding "-", and "-xy" opens x and then y, so
    // the quoted text becomes an argument of y, the last one opened.
    splitIntoCommands(list, {"free", "-5", "--", "-", "--a=b", "-xy", "\"q r\""});
    ASSERT_EQ(list.commands.size(), 6u);
    EXPECT_EQ(list.commands[0], (commandLineInterface::Command{"", {"free"}}));
    EXPECT_EQ(list.commands[1].first, "5");
    EXPECT_EQ(list.commands[2], (commandLineInterface::Command{"", {"-"}}));
    EXPECT_EQ(list.commands[3].first, "a=b");
    EXPECT_EQ(list.commands[4].first, "x");
    EXPECT_EQ(list.commands[5], (commandLineInterface::Command{"y", {"q r"}}));
}

TEST(CommandLineTest, ParsingDefaultsSurplusAndOccurrences)
{
    commandLineInterface commandLine("--opt 1 --opt 2 --last a --last b --pair 7 --need --surplus 1 2 3", nullptr, false);
    commandLine.addArgument("opt", "", CL_NONE, cLArgInteger());
    commandLine.addArgument("last", "", CL_ONLY_LAST, cLArgString());
    // The second argument has a default, so "--pair 7" is complete with one value. The prototype
    // of need has no default for its only argument, so a bare "--need" leaves no occurrence.
    commandLine.addArgument("pair", "", CL_ONLY_LAST, cLArgInteger(), cLArgString("dflt"));
    commandLine.addArgument("need", "", CL_ONLY_LAST, cLArgInteger());
    // One integer is declared, so surplus takes the 1 and leaves 2 and 3 over.
    commandLine.addArgument("surplus", "", CL_ONLY_LAST, cLArgInteger());
    EXPECT_FALSE(commandLine.addArgument("opt", "second", CL_NONE)); // the first registration stays

    EXPECT_EQ(getFirstOptionString(commandLine, "last", "x"), "b"); // only the last occurrence counts
    ASSERT_NE(commandLine.getArgumentList("opt", 1), nullptr);     // others keep every occurrence
    // Occurrences count from 0, so index 1 is the second "--opt", whose value is 2.
    EXPECT_EQ(commandLine.getArgumentList("opt", 1)->values[0]->getIntValue(), 2);
    CL_CLUSTER* pair = commandLine.getArgumentList("pair", 0);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->values[1]->getValueText(), "dflt"); // missing trailing argument: its default
    EXPECT_EQ(commandLine.getArgumentList("need", 0), nullptr); // missing argument without default
    // the surplus arrives as free arguments after the commands
    EXPECT_NE(commandsOf(commandLine).find("[ 2 3]"), std::string::npos);
}

TEST(CommandLineTest, ReadingFunctionsRegisterFirst)
{
    // An answer has three possible sources: the value given (12 for size), the prototype's default
    // when the option stands without one (-1 for count), and the caller's default when the option
    // is absent (5).
    commandLineInterface commandLine("--count --size 12 --name --label x --label y", nullptr, false);
    EXPECT_EQ(getOptionInt(commandLine, "count", 5), -1); // given without argument: the prototype's default
    EXPECT_EQ(getOptionInt(commandLine, "absent", 5), 5);
    EXPECT_EQ(getOptionInt(commandLine, "size", 5), 12);
    // Same rule for text: name is present without an argument, so the empty text comes back and
    // not the caller's "d".
    EXPECT_EQ(getFirstOptionString(commandLine, "name", "d"), "");
    EXPECT_EQ(getFirstOptionString(commandLine, "nothing", "d"), "d");
    EXPECT_TRUE(hasOption(commandLine, "count"));
    EXPECT_FALSE(hasOption(commandLine, "absent2"));
    // Presence is enough here; the option has no text of its own.
    EXPECT_TRUE(hasOptionString(commandLine, "name"));
    // registered with "only the last" by the reading functions
    EXPECT_EQ(getFirstOptionString(commandLine, "label", "d"), "y");
    EXPECT_EQ(getLastOptionString(commandLine, "label", "d"), "y");
}

TEST(CommandLineTest, RejectedArgumentsAreNotRecorded)
{
    commandLineInterface commandLine("--n abc --m 4", nullptr, false);
    commandLine.addArgument("n", "", CL_ONLY_LAST, cLArgInteger(0, 10, 1));
    commandLine.addArgument("m", "", CL_ONLY_LAST, cLArgInteger(0, 10, 1));
    // "abc" does not read as an integer. The occurrence is dropped whole, so a lookup gives null
    // and not an entry with some substitute value.
    EXPECT_EQ(commandLine.getArgumentList("n", 0), nullptr);
    ASSERT_NE(commandLine.getArgumentList("m", 0), nullptr); // the other commands are still parsed
}

TEST(CommandLineTest, CommandListWritesACommandLine)
{
    commandLineInterface::CommandList list;
    // An empty list still gives one blank, not an empty text.
    EXPECT_EQ(list.getAsCmdLine(), " ");
    list.add("StartMode", {"AsClient"});
    list.add("x", {});
    list.add("", {"a b", " c "});
    // Names of several letters get two dashes and a one-letter name gets one. The argument "a b"
    // is written in quotes, while " c " appears without quotes and without its trailing blank.
    EXPECT_EQ(list.getAsCmdLine(), " --StartMode AsClient -x \"a b\"  c");
    list.add("I", {"f"});
    list.add("echo", {});
    list.eraseBuildInCommands();
    EXPECT_FALSE(list.has("I"));
    EXPECT_TRUE(list.has("x"));
}

// The words give the same commands again, whatever characters the arguments hold: none is split
// or cut again, and none becomes an option of its own.
TEST(CommandLineTest, CommandListWordsGiveTheSameCommandsAgain)
{
    commandLineInterface::CommandList list;
    list.add("", {"free"});
    // These arguments hold what the tokenizer would act on in a line: separators, comment openers,
    // a leading plus or equals sign, a tab, blanks, nothing at all, and leading dashes.
    list.add("name", {"a,b;c(1)", "x//y /*", "+p", "=q", "tab\there", " ", "", "-", "-x", "--y"});
    list.add("v", {});
    const std::vector<std::string> words = list.getAsWords();
    EXPECT_EQ(words.front(), "free");
    // Word 0 is the free argument and word 1 the option name, so word 2 is the first argument,
    // unchanged and without added quotes.
    EXPECT_EQ(words.at(2), "a,b;c(1)");

    // The first token stands for the program's name and does not come back as a command, which is
    // why the lists can be equal below.
    std::vector<std::string> tokens{"program"};
    tokens.insert(tokens.end(), words.begin(), words.end());
    commandLineInterface::CommandList again;
    again.init(commandLineInterface(tokens, nullptr, false));
    EXPECT_EQ(again.commands, list.commands);
}

TEST(CommandLineTest, OptionFilesAreReadOnceWithCommentsAndSeparators)
{
    OptionFolder folder;
    const std::string nested = folder.write("nested.txt", "--z 9\n");
    // The file mixes line ends (CR LF, a lone CR, LF), a comment across lines, an equals sign and
    // a semicolon. It also names itself, which must not start a second reading, and then names the
    // nested file by its full path.
    const std::string opts = folder.write("opts.txt", "--x = 5 // five\r\n/* a\n comment */\r--y 7;\n-I opts.txt\n-I " +
                                                          nested + "\n");
    commandLineInterface commandLine(("-I " + opts).c_str(), nullptr, false);
    for (const char* name : {"x", "y", "z"})
        commandLine.addArgument(name, "", CL_ONLY_LAST, cLArgInteger());
    EXPECT_EQ(getOptionInt(commandLine, "x", 0), 5);
    EXPECT_EQ(getOptionInt(commandLine, "y", 0), 7);
    EXPECT_EQ(getOptionInt(commandLine, "z", 0), 9);
    const std::string commands = commandsOf(commandLine);
    // Position 0 pins the order: the "-I" command comes first, and the commands read from its file
    // follow it.
    EXPECT_EQ(commands.find("[I " + opts + "][x 5][y 7]"), 0u) << commands;
}

// An editor that saves UTF-8 with a byte order mark glued it to the file's first option, which
// then counted as a free argument and was dropped without a word. The mark belongs to the file,
// not to its text; further on the same bytes are text as any other.
TEST(CommandLineTest, AnOptionFileSavedWithAByteOrderMarkKeepsItsFirstOption)
{
    OptionFolder folder;
    // A hex escape goes on for as long as hex digits follow. Neither "-" nor "z" is one, so both
    // marks stay at three bytes.
    const std::string marked = folder.write("marked.txt", "\xEF\xBB\xBF--x 5\r\n--y \xEF\xBB\xBFz\r\n");
    commandLineInterface commandLine(("-I " + marked).c_str(), nullptr, false);
    commandLine.addArgument("x", "", CL_ONLY_LAST, cLArgInteger());
    commandLine.addArgument("y", "", CL_ONLY_LAST, cLArgString());
    EXPECT_EQ(getOptionInt(commandLine, "x", 0), 5);
    EXPECT_EQ(getFirstOptionString(commandLine, "y", ""), "\xEF\xBB\xBFz");
}

TEST(CommandLineTest, OptionFilesThatAreNotRead)
{
    OptionFolder folder;
    const std::string executable = folder.write("exec.txt", "--x 1\n", 0755);
    // The comment is still open when the file ends, and this discards the whole file, including
    // the "--x 2" that stands before it.
    const std::string open = folder.write("open.txt", "--x 2\n/* never closed\n");
    for (const std::string& name : {executable, open, folder.path(), folder.path() + "/missing"}) {
        commandLineInterface commandLine(name.c_str(), nullptr, false); // a first free argument names a file
        commandLine.addArgument("x", "", CL_ONLY_LAST, cLArgInteger());
        // 0 is the caller's default. The two files hold 1 and 2, so a value taken from either
        // would show.
        EXPECT_EQ(getOptionInt(commandLine, "x", 0), 0) << name;
    }
}

// A FIFO put at an option file's name after the file was looked at, as it was opened, held the
// start for good, waiting for a writer: the file is read as what was opened and checked, and a
// FIFO found there is not read. The swap is made in a child whose opens are answered by the test.
TEST(CommandLineTest, AFifoSwappedInAsTheOptionFileIsOpenedHoldsNothing)
{
    OptionFolder folder;
    const std::string opts = folder.write("opts.txt", "--x 1\n");
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> swapped{false};
    const int code = test_support::exitCodeWithCallsAnswered(
        {__NR_openat},
        [&](const seccomp_notif& call) {
            // The second argument of openat is the path. It is read straight through the caller's
            // pointer, so this handler has to run where that address is valid. The name is
            // compared first, so opens of other files leave the flag alone, and exchange lets the
            // rename happen once.
            if (opts == reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call.data.args[1])) &&
                !swapped.exchange(true))
                ::rename(fifo.c_str(), opts.c_str());
            return 0;
        },
        [&] {
            // Shared with the detached thread, so that the promise lives as long as either side
            // needs it.
            auto read = std::make_shared<std::promise<int>>();
            std::future<int> value = read->get_future();
            // A held read keeps its thread until the child ends.
            std::thread([&, read] {
                commandLineInterface commandLine(("-I " + opts).c_str(), nullptr, false);
                commandLine.addArgument("x", "", CL_ONLY_LAST, cLArgInteger());
                read->set_value(static_cast<int>(getOptionInt(commandLine, "x", 0)));
            }).detach();
            // Turns a read that hangs into exit code 1. A future taken from a promise does not
            // wait in its destructor, as one from std::async would, so the return goes through
            // while the thread is still held.
            if (value.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                return 1;
            // 3 means that the swap did not happen and the run shows nothing, 0 that x kept the
            // caller's default because nothing was read, and 2 that a value came from somewhere.
            return !swapped ? 3 : value.get() == 0 ? 0 : 2;
        });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "no process may filter its own calls here";
    EXPECT_EQ(code, 0) << (code == 1 ? "held by the FIFO" : code == 3 ? "the file was not opened by its name" : "read");
}

TEST(CommandLineTest, LongLinesStayWhole)
{
    OptionFolder folder;
    // With the option name in front, the line is longer than 1500 characters; the token has to
    // come back in one piece.
    const std::string token(1500, 'k');
    const std::string file = folder.write("long.txt", "--word " + token + "\n");
    commandLineInterface commandLine(("-I " + file).c_str(), nullptr, false);
    EXPECT_EQ(getFirstOptionString(commandLine, "word", ""), token);
}

TEST(CommandLineTest, HelpOfOneOption)
{
    commandLineInterface commandLine("", nullptr, false);
    commandLine.addArgument("x", "first\nsecond", CL_REMOTE_EXECUTABLE, cLArgInteger(), cLArgString("a"));
    std::ostringstream help;
    commandLine.printHelp(help, "x");
    // An argument with a default is shown in brackets together with it. The note comes from
    // CL_REMOTE_EXECUTABLE, and the line break in the description starts a new line with the same
    // indent.
    EXPECT_EQ(help.str(), "\n-x <int>[<string> = \"\"a\"\"]\n    Note: This command is remote executable.\n    first\n"
                          "    second\n");
    std::ostringstream builtIn;
    // H was not registered by this test, so its help shows that the object brings options of its
    // own.
    commandLine.printHelp(builtIn, "H");
    EXPECT_EQ(builtIn.str().substr(0, 4), "\n-H ");
}

TEST(CommandLineTest, RegisteringLaterIsFoundByTheNextRead)
{
    commandLineInterface commandLine("--late 3", nullptr, false);
    // The text holds "--late 3", but without a prototype there is no occurrence to return.
    EXPECT_EQ(commandLine.getArgumentList("late", 0), nullptr);
    commandLine.addArgument("late", "", CL_ONLY_LAST, cLArgInteger());
    ASSERT_NE(commandLine.getArgumentList("late", 0), nullptr);
}

// Registering a name re-parses and rebuilds every occurrence: a reader on another thread must
// never see the occurrence it is copying from go away.
TEST(CommandLineTest, ReadsStayWholeWhileAnotherThreadRegisters)
{
    // Text of this length normally lies outside a string's internal buffer, so a reader copying a
    // value that was just freed would touch released heap memory.
    const std::string text(200, 'a');
    commandLineInterface commandLine("--keep " + text + " --count 7 --flag", nullptr, false);
    std::atomic<bool> registering{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // At least 200 rounds, and more for as long as names are still being registered, so
            // that reads overlap the registrations.
            for (int n = 0; n < 200 || registering; ++n) {
                const bool whole = getFirstOptionString(commandLine, "keep", "") == text
                    && getLastOptionString(commandLine, "keep", "") == text
                    && getOptionInt(commandLine, "count", 0) == 7 && hasOption(commandLine, "flag")
                    && hasOptionString(commandLine, "keep");
                if (!whole)
                    ++wrong;
            }
        });
    // Asking for an unknown name registers it, so these calls make 300 registrations while the
    // readers run.
    for (int i = 0; i < 300; ++i)
        hasOption(commandLine, ("fresh" + std::to_string(i)).c_str());
    // Has to come before the joins: the readers go on looping while this is true.
    registering = false;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST(CommandLineTest, GlobalInstanceTakesASource)
{
    commandLineInterface source("--globalTest 42", nullptr, false);
    commandLineInterface* global = commandLineInterface::globalInstance(source);
    ASSERT_NE(global, nullptr);
    // Without an object as first argument the function reads the global instance, so 42 shows that
    // the source's command reached it.
    EXPECT_EQ(getOptionInt("globalTest", 0), 42);
}

TEST(CommandLineTest, IdentifierFromTheBundleFolder)
{
    // The identifier is the part between the last two dots of the bundle folder's name:
    // "X.c.4711.app" gives 4711. "X.app" has one dot and so no such part, and the answer is empty.
    EXPECT_EQ(extractIDFromPath("/Applications/X.c.4711.app/Contents/MacOS/X"), "4711");
    EXPECT_EQ(extractIDFromPath("/Applications/X.app/Contents/MacOS/X"), "");
    EXPECT_EQ(extractIDFromPath("short/path"), "");
    commandLineInterface commandLine("", nullptr, false);
    EXPECT_EQ(getIDFromBundleName(commandLine, "id", "fallback"), "fallback");
}

TEST(CommandLineDeathTest, NestingDeeperThanThirtyTwoEndsTheProcess)
{
    // The statement runs in a child process, which has to end with code 1. The empty pattern
    // accepts whatever it printed.
    EXPECT_EXIT(
        {
            commandLineInterface root("", nullptr, false);
            std::vector<std::unique_ptr<commandLineInterface>> chain;
            commandLineInterface* parent = &root;
            for (int depth = 1; depth <= 33; ++depth) {
                // Each object gets the one before it as its parent. They are held by pointer, so
                // their addresses stay the same when the vector grows and the parent pointers
                // remain valid. The loop goes to 33, one beyond the limit.
                chain.push_back(std::make_unique<commandLineInterface>(Tokens{"x"}, parent, true));
                parent = chain.back().get();
            }
        },
        testing::ExitedWithCode(1), "");
}
