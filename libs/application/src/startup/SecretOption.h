#pragma once
// Reads a secret that a command-line option points at, so that the secret itself never shows
// in the process list or the log: "-" takes one line of standard input, anything else must be
// the path of a regular file owned by the caller that nobody else may read or write, whose
// first line is taken; a line that is no text in the locale's encoding is refused. A literal
// secret is refused. Called on the main thread at start-up.

#include "ErrorID.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace application::controller {

class SecretOption {
public:
    // Longest secret read; a longer line is refused rather than cut.
    static constexpr size_t cMaxLength = 4096;

    // input stands for standard input.
    explicit SecretOption(std::istream& input) : mInput(input) {}

    // The secret of the option's value; melko_InvalidParameter (logged with the option's name
    // and never the value) when the value is neither "-" nor such a file.
    hx::ErrorID read(const std::string& option, const std::string& value, std::string* secret) const;

    // Whether the values given to the option could be read without reading standard input:
    // one value, "-" or such a file with a secret in it. Standard input is read once, by read().
    static bool acceptable(const std::vector<std::string>& values);
    // The line that names the option and what it takes, never its value.
    static std::string refusal(const std::string& option);

private:
    static hx::ErrorID readFile(const std::string& path, std::string* secret);
    static bool firstLine(std::istream& input, std::string* line);
    static bool isLocaleText(const std::string& line);

    std::istream& mInput;
};

} // namespace application::controller
