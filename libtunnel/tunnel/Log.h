// The tunnel client's own log: one line per message, "[level][file:line] parts", written to
// standard error or to the file chosen with setLogfile. Process-wide and thread-safe.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace tx {

enum LogLevel : int { Debug = 0, Info = 1, Notice = 2, Warn = 3, Error = 4 };

// Decimal text of a number; character-sized integers print as numbers too.
template <typename T>
std::string toString(const T& number)
{
    static_assert(std::is_arithmetic_v<T>, "toString takes numbers");
    std::ostringstream out;
    out << +number;
    return out.str();
}

// Writes one line unless level is below the minimum level; the line is flushed before return.
void logexec(const char* sourcePath, int line, LogLevel level, const std::string& first, const std::string& second,
             const std::string& third, const std::string& fourth, const std::string& fifth);

// Any level is accepted; lines below it are dropped.
void setMinLogLevel(int level);
int minLogLevel();

// Whether a line of this level is written: TX_LOG builds the parts of written lines only.
bool logs(LogLevel level);

// Switches the log to the named file (created or emptied, never through a symbolic link) or,
// with an empty name, back to standard error. Returns whether the log now goes where asked.
bool setLogfile(const std::string& fileName);

namespace detail {

template <typename T>
std::string logText(const T& part)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(part));
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) {
        return toString(part);
    } else {
        std::ostringstream out;
        out << part;
        return out.str();
    }
}

} // namespace detail

// Logs one to five parts; each part is text, a number, or anything with a stream output.
template <typename... Parts>
void log(const char* sourcePath, int line, LogLevel level, const Parts&... parts)
{
    static_assert(sizeof...(Parts) >= 1 && sizeof...(Parts) <= 5, "a log line takes one to five parts");
    std::string texts[5];
    int index = 0;
    ((texts[index++] = detail::logText(parts)), ...);
    logexec(sourcePath, line, level, texts[0], texts[1], texts[2], texts[3], texts[4]);
}

} // namespace tx

// Logs with the call site's file and line; the parts are not even evaluated for a dropped line.
#define TX_LOG(level, ...)                                                                                             \
    do {                                                                                                               \
        if (::tx::logs(level))                                                                                         \
            ::tx::log(__FILE__, __LINE__, level, __VA_ARGS__);                                                        \
    } while (false)
