#pragma once
// The turn of one start of a test's X server on the machine, and the display number it takes.
// Test runs with a /tmp of their own may share one network, in which an X server's abstract
// socket ("@/tmp/.X11-unix/X<n>") is one name for all of them, and clients try that name before
// the file-system socket: a client reached another run's display of the same number. So the test
// servers listen on the file-system socket only, and take a number that has neither a lock file
// nor a socket in this /tmp and whose abstract name nobody in this network holds; the number
// keeps its abstract name bound, never listening, while the server runs, so that a server
// started elsewhere takes another number, and clients that try the name find nobody there and go
// on to the server's own socket. Runs in one /tmp take their turns one after another, until the
// server's number has come: X servers do not see a socket file of the number (they replace it),
// and they compile their keymap into a file named by the number, which one started beside it
// with the same number removed ("XKB: Failed to compile keymap").

#include <string>
#include <vector>

namespace test_support {

class XServerStart {
public:
    // Waits for the turn.
    XServerStart();
    ~XServerStart();
    XServerStart(const XServerStart&) = delete;
    XServerStart& operator=(const XServerStart&) = delete;

    // What keeps a server to its file-system socket (and off TCP).
    static const std::vector<std::string>& ownSocketOnly();

private:
    int mFile;
};

// The lowest free display number, taken within a turn, its abstract name held while it lives.
class DisplayNumber {
public:
    DisplayNumber();
    ~DisplayNumber();
    DisplayNumber(const DisplayNumber&) = delete;
    DisplayNumber& operator=(const DisplayNumber&) = delete;

    // ":<n>"; empty when no number is free.
    const std::string& display() const { return mDisplay; }

private:
    std::string mDisplay;
    int mAbstractName = -1;
};

} // namespace test_support
