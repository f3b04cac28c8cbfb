#pragma once
// Brings up the client of the product generation a typed session number belongs to, in both
// machines: shows the version-switch notice in the main window, starts that generation's
// client when it is already on this computer, else downloads its setup while a progress dialog
// runs, runs the setup and starts the client it brought. The started client gets "--SessionId"
// and the number as arguments of their own, and CLOSE_VIEW_EVENT follows. When the right
// client cannot be had (no setup, a failed download or setup, a client that fails to start),
// the number is kept in "connectTo" for the next start, the failure is logged, the download
// page of that generation opens (not after a cancel or a failed start) and CANCEL_EVENT returns
// to the start screen. Cancelling the dialog stops the download. Each entry posts at most one
// event of its own. Main thread.

#include "ErrorID.h"
#include "applet/AppletState.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/AppEvent.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace application::dm {
class Configuration;
class SwitchProductGeneration;
} // namespace application::dm

class DownloadAndUnpackSetupForProductSwitch;
class SwitchVersionView;

class SwitchProductVersionState : public application::AppState {
    Q_OBJECT
public:
    static SwitchProductVersionState* createAndAddTo(application::AppStateMachine& machine,
                                                     application::service::DO_Repository& repository,
                                                     const MainViewGetter& mainView);
    SwitchProductVersionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                              const MainViewGetter& mainView);
    ~SwitchProductVersionState() override;

    // The generation a session name belongs to; 0 for a number of another length than 8.
    static unsigned int getMajorVersionFromSessionId(const application::dm::SessionNameIdentity& session);

    SwitchVersionView* versionView() const { return mVersionView.get(); }
    DownloadAndUnpackSetupForProductSwitch* downloadDialog() const { return mDownloadDialog.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    using Step = void (SwitchProductVersionState::*)(hx::ErrorID);

    void trySwitchToVersion(unsigned int version);
    void onSearchDone(hx::ErrorID error);
    void setupDownloadWithProgressBar(unsigned int version);
    void onUpdateDone(hx::ErrorID error);
    void onSetupStarted(hx::ErrorID error);
    void onSetupDone(hx::ErrorID error);
    void onSwitchToDone(hx::ErrorID error);
    void cancelDownload();
    void updateFinallyFailed(hx::ErrorID error);
    void keepConnectionID_untilNextStart();
    void openDownloadPageOfCorrectClient();
    void switchToFoundClient();
    void finish(const application::AppEventPtr& event);
    // The answer of one step, run only while the entry that asked is still the current one.
    boost::function<void(hx::ErrorID)> answer(Step step);
    SmartPtr<application::dm::SwitchProductGeneration> generations();
    unsigned int version() const { return getMajorVersionFromSessionId(mSessionName); }

    boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> mDownloadDialog;
    application::dm::SessionNameIdentity mSessionName;
    SmartPtr<application::dm::Configuration> mConfiguration;
    boost::shared_ptr<SwitchVersionView> mVersionView;
    MainViewGetter mMainView;
    // Raised on every entry, exit and cancel: answers of an earlier round are dropped.
    uint32_t mRound = 0;
    bool mFinished = false;
};
