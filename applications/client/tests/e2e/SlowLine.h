#pragma once
// A slow line between the client and the test connection server's sshd: testing/slow_line.py,
// a loopback relay that delays every byte by a fixed latency, limits each direction to a rate
// when given one (0 for any) and, on command, holds all bytes (a stall) until told to go on. The server's description with the sshd behind the line is a
// copy of $MELKO_TEST_SERVER that a client process is given in that variable. The relay ends
// with the object.

#include "support/PipeLines.h"
#include "support/TempFolder.h"

#include <sys/types.h>

#include <string>

namespace test_support {

class SlowLine {
public:
    explicit SlowLine(int latencyMs, int bytesPerSecond = 0);
    ~SlowLine();
    SlowLine(const SlowLine&) = delete;
    SlowLine& operator=(const SlowLine&) = delete;

    // Whether the relay listens; its port.
    bool ready() const { return mPort > 0; }
    int port() const { return mPort; }
    // The server's description whose sshd is reached through the line (made by the constructor).
    const std::string& serverDocument() const { return mDocument; }

    // The line holds every byte of every connection until go().
    bool stall() { return command("stall") == "ok stall"; }
    bool go() { return command("go") == "ok go"; }
    // The connections open through the line now; -1 when the relay does not answer.
    int openConnections();

private:
    // Sends one command line and answers the relay's answer line ("" when none came).
    std::string command(const std::string& line);
    std::string readLine();
    void writeDocument();

    TempFolder mFolder;
    const std::string mDocument = mFolder / "server.json";
    pid_t mPid = -1;
    int mCommands = -1; // the relay's standard input
    int mAnswers = -1;  // its standard output
    PipeLines mAnswerLines;
    int mPort = 0;
};

} // namespace test_support
