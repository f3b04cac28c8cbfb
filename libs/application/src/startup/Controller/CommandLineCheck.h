#pragma once
// The check of a client's command line before anything starts. The parser itself is lenient (an
// unknown option is ignored, a bad value counts as absent, words an option does not take are
// dropped), so a mistyped option would start a normal client silently; this check registers every
// option a component of the client reads, with the prototypes its reader gives it, and names each
// option that is unknown, given more words than it takes, or whose values those prototypes refuse.
// "--help" (or the built-in "-H") asks for the list of the options. Main thread, once, before the
// start-up.

#include "command_line/CommandLine.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace application::controller {

class CommandLineCheck {
public:
    enum Outcome { Run, ShowHelp, Refuse };

    // Registers the client's options on the command line.
    explicit CommandLineCheck(hx::commandLineInterface& commandLine);
    // The same, with the option file a start without arguments names, which alone may be
    // missing or not read; the one beside the executable above.
    CommandLineCheck(hx::commandLineInterface& commandLine, std::string defaultOptionFile);

    // Run when every option is known and well formed; ShowHelp when the options are asked for;
    // else Refuse after one line per fault on errors.
    Outcome check(std::ostream& errors);
    // Every registered option with its arguments and help text.
    void printHelp(std::ostream& out);

private:
    static void registerOptions(hx::commandLineInterface& commandLine);
    // Names an option file the parser does not read, and refuses the start unless it is the one
    // beside the executable.
    void checkUnreadOptionFile(const std::string& file, std::ostream& errors, Outcome& outcome) const;
    // A command line of the command alone, with the client's options registered.
    hx::commandLineInterface alone(const hx::commandLineInterface::Command& command) const;
    // Names an operator root certificate file the certificate store would not take.
    static void checkOperatorRoot(const std::string& file, std::ostream& errors, Outcome& outcome);
    // Whether the option's arguments parse with its registered prototypes.
    bool wellFormed(const hx::commandLineInterface::Command& command) const;
    // How many of the command's words its option takes.
    size_t valuesTaken(const hx::commandLineInterface::Command& command) const;

    hx::commandLineInterface& mCommandLine;
    const std::string mDefaultOptionFile;
};

} // namespace application::controller
