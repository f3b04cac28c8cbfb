#pragma once
// The client executable as a process of the end-to-end tests: its own lock folder and settings
// stores (a home that a later process may take over, as a restart of the same installation
// does), its standard output read line by line, its standard error kept in a file and echoed
// to the test's own when it ends. A process still running at the end is killed.

#include "support/PipeLines.h"
#include "support/TempFolder.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// The folders a client keeps its lock, its settings and its secrets in.
struct ClientHome {
    TempFolder shared, config, runtime;
};

class ClientProcess {
public:
    // Where the process's standard output goes: to the test, line by line; nowhere, as for a
    // program started with that stream closed; or into a pipe whose reader has gone, as when
    // the program's output is piped into one that ended.
    enum class Output { Read, Closed, Broken };

    // With a home of its own unless one is handed in; `environment` adds or replaces variables.
    // A non-empty `user` runs the process as that ordinary user when the tests run as root (a
    // customer's desktop client is no root process): its home, its folders and the sanitizer's
    // files become that user's own. Tests run by an ordinary user run it as themselves, with a
    // home of its own. The programs of a non-empty `systemPrograms` folder stand in /usr/bin for
    // the process, over the system's own (an overlay in a mount namespace of the process's own,
    // which root or the test server's user namespace may make): what the product starts by its
    // whole system path, the test replaces there.
    explicit ClientProcess(const std::vector<std::string>& arguments = {},
                           std::shared_ptr<ClientHome> home = std::make_shared<ClientHome>(),
                           const std::map<std::string, std::string>& environment = {},
                           const std::string& user = {}, Output output = Output::Read,
                           const std::string& systemPrograms = {});
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    static constexpr const char* cLinePrefix = "connection to the server: "; // of the state lines

    bool started() const { return mPid > 0; }
    // Whether the process still runs (it has neither ended nor been collected).
    bool running() const;
    pid_t pid() const { return mPid; }
    // The home of the user the process runs as (its desktop folder takes the files sent to it).
    const std::string& userHome() const { return mUserHome.path(); }

    // Reads lines until a connection-state line equals the expected state; false after the
    // time is up.
    bool showsLine(const std::string& expected, int seconds = 90);
    // Reads lines until a connection-state line starts with the prefix; false after the time
    // is up.
    bool showsLineStartingWith(const std::string& prefix, int seconds = 90);
    // Reads lines until one contains the text (any line, the log's too); false after the time
    // is up.
    bool showsLineContaining(const std::string& text, int seconds = 90);
    // Sends the signal and waits for the end (at most 30 s); the exit status, -1 when it did
    // not end normally in time.
    int exitStatus(int signal);

    // What the process wrote to its standard error so far.
    std::string errors() const;
    // Every line read so far, one a line, for a failure message.
    std::string shown() const;

    std::vector<std::string> lines;

    // Waits for the end (at most `seconds`, then kills); the exit status, -1 as exitStatus.
    int exitStatusWithin(int seconds);

private:
    // Starts the program with its standard output closed or broken, its standard error in the
    // file and the default dispositions of all signals a write may raise.
    void spawnWithOutputUnread(Output output, std::vector<std::string>& argv, char* const* environment,
                               pid_t* pid) const;
    template <class Match> bool waitForLine(Match match, int seconds);
    // As root, hands the folders the process writes to, and the one with the sanitizer's files,
    // to the user; the start command then drops root for that user. False when there is no such
    // user.
    bool runAs(const std::string& user, std::vector<std::string>& argv, std::map<std::string, std::string>& own);

    std::shared_ptr<ClientHome> mHome;
    TempFolder mOwn, mUserHome;
    const std::string mErrorsPath = mOwn / "stderr";
    pid_t mPid = -1;
    int mOutput = -1;
    PipeLines mOutputLines;
    size_t mSeen = 0;
};

// The processes whose environment holds the entry ("NAME=value"): a client and whatever it
// started carry its own settings folder.
std::vector<std::string> processesWith(const std::string& entry);

} // namespace test_support
