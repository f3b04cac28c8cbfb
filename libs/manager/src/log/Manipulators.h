#pragma once
// Stream manipulators that write a piece of diagnostic text into any output stream, usually
// a log record: the last system error, processors, processes, the module version and a
// summary of the log.

#include <iosfwd>
#include <string>

namespace hx {

// A line end, then an indented "os error: <errno>, no description available."; the caller
// ends the line.
std::ostream& lastError(std::ostream& os);
std::ostream& lastSockError(std::ostream& os);
// "existing processors: <configured>, active processors: <online>"
std::ostream& numberProzessors(std::ostream& os);
// One indented line per process of the computer.
std::ostream& currentProcesses(std::ostream& os);
// Nothing on this platform.
std::ostream& currentHardware(std::ostream& os);
std::ostream& currentModules(std::ostream& os);
// "<four numbers joined by '.'> (<platform word>)" of the running program.
std::ostream& moduleVersion(std::ostream& os);
// The line counts per level and how long logging has run, or a notice that it has not started.
std::ostream& summarizeLogging(std::ostream& os);

// The prefix before the text and after every run of line breaks (line feed or bell) that
// more text follows; an empty text stays empty.
std::string addPrefix(const std::string& text, const std::string& prefix);
// addPrefix with the calling thread's log indentation.
std::string addCurrentTabs(const std::string& text);

} // namespace hx
