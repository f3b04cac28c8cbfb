// Helpers for the tunnel client's tests: driving the event loop and reading the tunnel log.
#pragma once

#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/Socket.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tx::test {

// Runs the loop's handlers one by one until done() holds. False when the loop ran out of work or
// no handler ran for several seconds, so a broken test fails instead of hanging.
bool runUntil(Context& context, const std::function<bool()>& done);

// What a backend's connect reported.
struct ConnectResult {
    ErrorMessage error;
    boost::shared_ptr<Socket> socket;
};

// A private temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The tunnel log's minimum level while it lives; the level it found afterwards, so that a test
// leaves the next one the level it met.
class ScopedMinLogLevel {
public:
    explicit ScopedMinLogLevel(int level);
    ~ScopedMinLogLevel();
    ScopedMinLogLevel(const ScopedMinLogLevel&) = delete;
    ScopedMinLogLevel& operator=(const ScopedMinLogLevel&) = delete;

private:
    int found_;
};

// Sends the tunnel log into a file of its own while it lives; back to standard error afterwards.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    // Whether some line contains the text.
    bool contains(const std::string& text) const;

private:
    TempFolder folder_;
};

std::string readFile(const std::string& path);

} // namespace tx::test
