#pragma once
// The scripted supporter's log of events: one line an event, written through at once, so that
// whoever watches the file (a test, the person running the demo) reads each as it happens.

#include <fstream>
#include <string>

namespace scripted_supporter {

class EventLog {
public:
    // Appends to the file; an empty path logs nowhere.
    explicit EventLog(const std::string& path);

    bool isOpen() const { return mFile.is_open(); }
    const std::string& path() const { return mPath; }
    void note(const std::string& event);

private:
    std::string mPath;
    std::ofstream mFile;
};

} // namespace scripted_supporter
