#pragma once
// The process's command line: every component registers the options it understands, with
// typed argument prototypes, and later reads whether and how an option was given.

#include "command_line/Arguments.h"
#include "threading/Locks.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace hx {

enum CL_OPTIONS : int {
    CL_NONE = 0,
    CL_CARRIED = 1,             // carried with the option, tested nowhere
    CL_ONLY_LAST = 2,           // a later occurrence replaces the earlier one
    CL_REMOTE_EXECUTABLE = 4,   // marked in the help
    CL_HELP_LAST_GROUP = 8,     // listed last in the full help
    CL_BUILTIN = 0x10,          // executed as soon as an occurrence is parsed
    CL_BUILTIN_AFTER_ALL = 0x30 // executed once after all commands of a parse
};

// One registered option, or one parsed occurrence of it carrying its values.
struct CL_CLUSTER {
    int depth = 0;
    std::string name;
    std::string help; // indented by four blanks at the start of every line
    int options = CL_NONE;
    std::vector<clPtr> prototypes;
    std::vector<clPtr> values;
};

class commandLineInterface : public threading::Lockable {
public:
    enum PARSER_STATE : int { TokensChanged = 1, OptionsChanged = 2, Parsed = 4 };
    static constexpr int kMaxIncludeDepth = 32;
    static constexpr size_t kMaxPrototypes = 16;

    using Command = std::pair<std::string, std::vector<std::string>>;

    class CommandList {
    public:
        void init(const commandLineInterface& source);
        void add(const std::string& name, const std::vector<std::string>& arguments);
        bool has(const std::string& name) const;
        void erase(const std::string& name);
        void eraseBuildInCommands();
        // ' --StartMode AsClient -x "a b"'; a single blank for an empty list.
        std::string getAsCmdLine() const;
        // The same commands as the words a process receives after its program, which nothing
        // splits again: {"--StartMode", "AsClient", "-x", "a b"}. An argument that would read as
        // options keeps quotation marks, which splitting the words into commands takes off.
        std::vector<std::string> getAsWords() const;

        std::vector<Command> commands;
    };

    commandLineInterface(int argc, char** argv, commandLineInterface* parent = nullptr, bool flag = false);
    commandLineInterface(const std::vector<std::string>& list, commandLineInterface* parent, bool flag);
    commandLineInterface(const char* text, commandLineInterface* parent, bool flag);
    commandLineInterface(const std::string& text, commandLineInterface* parent, bool flag);
    commandLineInterface(const commandLineInterface& other);
    commandLineInterface& operator=(const commandLineInterface& other);
    ~commandLineInterface() override = default;

    // Setting the tokens; each marks them as changed.
    void init(const char* text);
    void init(const std::string& text);
    void init(const std::vector<std::string>& list);
    void init(int argc, const char** argv);
    void push_back(const std::string& token);
    void clear();

    // Registers an option with up to 16 argument prototypes; false when the name is taken.
    template <class... Prototypes>
    bool addArgument(const char* name, const char* help, int options, const Prototypes&... prototypes)
    {
        static_assert(sizeof...(Prototypes) <= kMaxPrototypes, "at most 16 argument prototypes");
        std::vector<const commandLineArgument*> prototypeSlots{static_cast<const commandLineArgument*>(&prototypes)...};
        return registerOption(name, help, options, prototypeSlots);
    }
    bool hasArgument(const char* name) const;
    CL_CLUSTER* pushBackDefaultArgumentList(const char* name);
    void SetState(int state);
    int GetState() const;

    // Tokenizes one line into out (modes: 0 between tokens, 1 in a word, 2 in a block
    // comment, 3 in a quoted token); answers the mode at the end of the line.
    static int parseLine(std::vector<std::string>& out, char* text, int mode);
    bool parseArguments(bool report);
    // The n-th parsed occurrence of the name, parsing first when needed.
    CL_CLUSTER* getArgumentList(const char* name, int n, int* index = nullptr);
    void ExtractToCommands(CommandList& out) const;
    const std::vector<std::string>& tokens() const { return mTokens; }
    int depth() const { return mDepth; }

    static commandLineInterface* globalInstancePtr(commandLineInterface* source, const char* text, int argc, char** argv);
    static commandLineInterface* globalInstance(const char* text = nullptr, int argc = 0, char** argv = nullptr);
    static commandLineInterface* globalInstance(commandLineInterface& source);

    // Option files and the built-in options "I", "H", "V" and "echo".
    bool BuildCommands(CommandList& out, const std::vector<std::string>& tokens);
    // Whether a request for the option file of this name reads it: an existing regular file
    // that nobody may execute and that opens for reading. Any other is skipped without a word;
    // one that is no regular file is looked at, not opened.
    static bool readsOptionFile(const std::string& name);
    bool executeBuiltInArguments(CL_CLUSTER& occurrence, bool report);
    std::ostream& printHelp(std::ostream& os, const std::string& name);
    std::ostream& executeHelp(std::ostream& sink);

    // The marker of an empty prototype slot.
    static cLArgInteger gDefaultArg;

private:
    void Init(commandLineInterface* parent, bool flag);
    void copyFrom(const commandLineInterface& other);
    void markTokensChanged();
    bool registerOption(const char* name, const char* help, int options,
                        const std::vector<const commandLineArgument*>& prototypes);
    const CL_CLUSTER* findRegistered(const std::string& name) const;
    bool parseCommand(Command& command, bool report, std::vector<std::string>& leftovers);
    void parseIfChanged(int bits);
    // The help of one option as an error record of its own.
    void writeOptionHelp(const std::string& name);

    std::vector<CL_CLUSTER> mRegistered;
    std::vector<CL_CLUSTER> mParsed;
    int mDepth = 0;
    bool mFlag = false;
    std::vector<std::string> mTokens;
    CommandList mCommands;
    int mState = 0;
};

// Splits tokens into commands: "--name", "-abc" (one command per letter), free arguments.
void splitIntoCommands(commandLineInterface::CommandList& out, const std::vector<std::string>& tokens);

// Reading options; each registers the option first when nobody did.
bool hasOption(commandLineInterface& commandLine, const char* name);
bool hasOption(const char* name);
bool hasOptionString(commandLineInterface& commandLine, const char* name);
bool hasOptionString(const char* name);
long getOptionInt(commandLineInterface& commandLine, const char* name, int defaultValue);
long getOptionInt(const char* name, int defaultValue);
std::string getFirstOptionString(commandLineInterface& commandLine, const char* name, const std::string& defaultValue);
std::string getFirstOptionString(const char* name, const std::string& defaultValue);
std::string getLastOptionString(commandLineInterface& commandLine, const char* name, const std::string& defaultValue);
std::string getLastOptionString(const char* name, const std::string& defaultValue);

// The identifier of an executable inside a folder named "<anything>.c.<id>.app", else default.
std::string getIDFromBundleName(commandLineInterface& commandLine, const char* name, const std::string& defaultValue);
// The identifier from the path of the running executable; empty when it has none.
std::string extractIDFromPath();
std::string extractIDFromPath(const std::string& executablePath);

bool isOneOf(char c, const char* set);
bool isWhiteSpace(char c);

} // namespace hx
