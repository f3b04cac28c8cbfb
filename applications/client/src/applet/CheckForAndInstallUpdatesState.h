#pragma once
// The customer machine's step between closing the start screen and the leave decision: when the
// periodic update search has already found setups of this module's generation, the first of
// them is started (no search of its own). DONE_EVENT follows at once in the same entry, whatever
// the setup does. The setup is watched on this thread's timer for at most 15000 ms; only when
// it has really ended with exit code 0 are the installed autostart entries renewed. A setup that
// could not start, failed, or is still running at the deadline is logged and leaves them as they
// are. The watch outlives the state's exit and ends with the state object. Main thread.

#include "ErrorID.h"
#include "applet/AppletState.h"
#include "smart_ptr/SmartPtr.h"
#include "time/PeriodicTimer.h"

#include <boost/function.hpp>

#include <cstdint>

namespace application::dm {
class PeriodicUpdater;
}

class CheckForAndInstallUpdatesState : public application::AppState {
    Q_OBJECT
public:
    static constexpr unsigned int cInstallerWaitMs = 15000;
    static constexpr unsigned int cInstallerPollMs = 51;

    using UpdaterSource = boost::function<SmartPtr<application::dm::PeriodicUpdater>()>;
    using Query = boost::function<bool()>;

    static CheckForAndInstallUpdatesState* createAndAddTo(application::AppStateMachine& machine,
                                                          application::service::DO_Repository& repository);
    CheckForAndInstallUpdatesState(application::AppStateMachine& machine,
                                   application::service::DO_Repository& repository);
    ~CheckForAndInstallUpdatesState() override;

    // The updater of this module's range and role; the repository's unless set.
    void setUpdaterSource(const UpdaterSource& source) { mUpdaterSource = source; }
    // Which autostart entries are installed; the autostart's own answers unless set.
    void setInstalledAutostartQueries(const Query& once, const Query& always);

    bool hasMinorUpdates();
    void installUpdates();
    // Whether a started setup is still being watched.
    bool awaitsInstaller() const { return mInstaller > 0; }

protected:
    void onEntry(QEvent* event) override;

private:
    void onUpdateInstalling(hx::ErrorID code, long processId);
    void awaitUpdateDone(long processId);
    void pollInstaller();
    void onInstallerEnded(int exitCode);
    void stopWaiting();
    void refreshAutostartLinks();
    SmartPtr<application::dm::PeriodicUpdater> updater();

    UpdaterSource mUpdaterSource;
    Query mOnceInstalled;
    Query mAlwaysInstalled;
    hx::time::PeriodicTimer mInstallerPoll;
    long mInstaller = -1;
    uint64_t mDeadlineMs = 0;
};
