#pragma once
// Helpers of the message tests: a scoped time zone and a way to hand a text to a command-line
// tool (xmllint, jq) and read what it prints.

#include <initializer_list>
#include <string>

namespace test_support {

// Sets TZ for the scope and restores the previous value afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool mHadZone;
    std::string mOldZone;
};

struct ToolResult {
    int exitCode;
    std::string output;
};

// Writes the text to a private file, runs `program` with the given arguments followed by the
// file's path (no shell) and collects its standard output.
ToolResult RunToolOnText(const std::string& program, const std::string& text,
                         const std::initializer_list<std::string>& arguments);

// The tool's output without its closing line feed, or "exit <code>" when it failed.
std::string ToolAnswer(const std::string& program, const std::string& text,
                       const std::initializer_list<std::string>& arguments);

} // namespace test_support
