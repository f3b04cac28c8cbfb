#pragma once
// The half of the local computer that follows the computer's support case: it applies the
// case's device and session-end policies, runs the session-end deadline and counts the SFTP
// file transfers under way. The local computer owns one and calls it at the points named
// below; all calls come on the owner thread (the main thread).

namespace application::dm {

class LocalComputerCasePolicies {
public:
    virtual ~LocalComputerCasePolicies() = default;

    // Once during the local computer's creation: connects the file-transfer log events.
    virtual void configureLogging() = 0;
    // Whenever the support-case watcher announces a change.
    virtual void onInquiriesChanged() = 0;
    // On every user tick (1000 ms), after the user update.
    virtual void checkSessionEndDeadline() = 0;
    // When the repository is no longer connected: no transfer can be under way any more.
    virtual void resetActiveFileTransfers() = 0;
    virtual bool hasActiveFileTransfers() const = 0;
};

} // namespace application::dm
