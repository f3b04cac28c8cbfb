#pragma once
// The states the client does not have yet, all in this one place: each logs
// "<state> not built yet" on entry, then either passes on at once with its event (the checks
// and the summaries of earlier cases, so that the road reaches the start screen and the end)
// or shows an empty page in the current main window. A real state replaces its stand-in here
// with the same createAndAddTo. Main thread.

#include "applet/AppletState.h"
#include "startup/Applet/AppEvent.h"

#include <QWidget>

#include <memory>

class NotBuiltState : public application::AppState {
    Q_OBJECT

protected:
    // passOn: the event posted on entry; without one the state shows the empty page instead.
    NotBuiltState(const std::string& name, application::AppStateMachine& machine,
                  application::service::DO_Repository& repository, const MainViewGetter& mainView,
                  const application::AppEventPtr& passOn = {});

    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    // The window to show the empty page in; the current one unless a stand-in makes its own.
    virtual boost::shared_ptr<MainView> windowForPage();

    const MainViewGetter& mainViewGetter() const { return mMainView; }

private:
    MainViewGetter mMainView;
    application::AppEventPtr mPassOn;
    boost::shared_ptr<MainView> mWindow;
    std::unique_ptr<QWidget> mPage;
};

// Finds no update: passes on with DONE_EVENT, so that closing the window still reaches the end.
class CheckForAndInstallUpdatesState : public NotBuiltState {
    Q_OBJECT
public:
    static CheckForAndInstallUpdatesState* createAndAddTo(application::AppStateMachine& machine,
                                                          application::service::DO_Repository& repository);

private:
    using NotBuiltState::NotBuiltState;
};

// A stand-in that shows the empty page in the current main window; Self names it (cName).
template <class Self> class PageStandIn : public NotBuiltState {
public:
    static Self* createAndAddTo(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                                const MainViewGetter& mainView)
    {
        return new Self(machine, repository, mainView);
    }

    PageStandIn(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                const MainViewGetter& mainView)
        : NotBuiltState(Self::cName, machine, repository, mainView)
    {
    }
};
