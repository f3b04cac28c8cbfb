#pragma once
// The description of one program start: program, command line, working folder and the
// account fields other processes of the product send along. A start never goes through a
// shell: the child gets an argument vector, either given word by word or split from the
// command-line text.

#include "ErrorID.h"
#include "threading/LoginSessions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hx::threading {

using VISTA_ELEVATION_TYPE = int32_t;
using APPLICATION_CREATION_FLAGS = int32_t;

// Splits a command-line text at blanks; text between quotation marks or apostrophes stays
// one word and loses the marks.
std::vector<std::string> splitCommandLine(const std::string& text);

class ProcessOptions {
public:
    ProcessOptions();
    ProcessOptions(const std::string& program, const std::string& arguments, APPLICATION_CREATION_FLAGS flags,
                   LOGON_SESSION_ID session, const std::string& desktop, const std::string& workingDir,
                   const std::string& user, const std::string& domain, const std::string& password,
                   VISTA_ELEVATION_TYPE elevation, uint32_t extra1, uint32_t extra2, uint32_t extra3);
    // Reading the options of a running process is not possible here: empty options, after an
    // error record.
    explicit ProcessOptions(long processId);

    void configure(const std::string& program, const std::string& arguments, APPLICATION_CREATION_FLAGS flags,
                   LOGON_SESSION_ID session, const std::string& desktop, const std::string& workingDir,
                   const std::string& user, const std::string& domain, const std::string& password,
                   VISTA_ELEVATION_TYPE elevation, uint32_t extra1, uint32_t extra2, uint32_t extra3);

    // Starts the child with exactly these words (the first is the program, searched on PATH
    // when it has no separator); replaces what the command-line text would give.
    void setArgumentVector(const std::vector<std::string>& words);
    // The child's argument vector: the given words, else the split command line.
    std::vector<std::string> argumentVector() const;
    // The program that is run: the unquoted executable when set, else the first word.
    std::string programToRun() const;

    // The child's environment is this process's with these "NAME=value" entries added
    // (replacing ones of the same name); a secret passed so reaches that child alone.
    void setEnvironmentAdditions(const std::vector<std::string>& entries) { mEnvironmentAdditions = entries; }
    const std::vector<std::string>& environmentAdditions() const { return mEnvironmentAdditions; }

    // Descriptors that become the child's standard input, output and error; -1 keeps the parent's.
    void setHandles(int stdIn, int stdOut, int stdErr);
    int stdInHandle() const { return mStdIn; }
    int stdOutHandle() const { return mStdOut; }
    int stdErrHandle() const { return mStdErr; }
    // A descriptor the child gets as its descriptor 3, beside the standard ones; -1 for none.
    // The child gets no other descriptor of this process.
    void setPassedHandle(int handle) { mPassed = handle; }
    int passedHandle() const { return mPassed; }

    // Starts the child in a session of its own, apart from this process's terminal and process
    // group, whose Ctrl-C or hang-up then does not reach it: for a program handed to the
    // desktop, which lives on its own.
    void setOwnSession(bool own) { mOwnSession = own; }
    bool ownSession() const { return mOwnSession; }

    // 0 when other matches this record used as a pattern (empty texts, zero numbers and the
    // elevation 1 match anything); hx_WrongParameter when the pattern compares nothing.
    ErrorID equals(const ProcessOptions& other) const;

    LOGON_SESSION_ID mConsoleSession = CurrentSessionId;
    std::string mExecutable;
    std::string mCommandLine;
    std::string mDesktop;
    std::string mWorkingDir;
    std::string mUser;
    std::string mDomain;
    std::string mPassword;
    uint32_t mExtra1 = 0;
    uint32_t mExtra2 = 0;
    uint32_t mExtra3 = 0;
    VISTA_ELEVATION_TYPE mElevationType = 1;
    APPLICATION_CREATION_FLAGS mApplicationFlags = 1;

private:
    std::vector<std::string> mWords; // set word by word; empty = split mCommandLine
    std::vector<std::string> mEnvironmentAdditions;
    int mStdIn = -1;
    int mStdOut = -1;
    int mStdErr = -1;
    int mPassed = -1;
    bool mOwnSession = false;
};

} // namespace hx::threading
