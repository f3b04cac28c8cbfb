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

// Passes on with DONE_EVENT.
class CheckServerChangeState : public NotBuiltState {
    Q_OBJECT
public:
    static CheckServerChangeState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  hx::commandLineInterface* commandLine);

private:
    using NotBuiltState::NotBuiltState;
};

// Passes on with DONE_EVENT.
class ShowNotConfirmedInquiryAbstractsState : public NotBuiltState {
    Q_OBJECT
public:
    static ShowNotConfirmedInquiryAbstractsState* createAndAddTo(application::AppStateMachine& machine,
                                                                 application::service::DO_Repository& repository);

private:
    using NotBuiltState::NotBuiltState;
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

// Opens no end page: passes on with CLOSE_VIEW_EVENT, so that quitting still ends the process.
class EndScreenState : public NotBuiltState {
    Q_OBJECT
public:
    static EndScreenState* createAndAddTo(application::AppStateMachine& machine,
                                          application::service::DO_Repository& repository);

private:
    using NotBuiltState::NotBuiltState;
};

// A start screen stand-in: a fresh main window, shown, with the empty page.
class StartScreenStandIn : public NotBuiltState {
    Q_OBJECT
protected:
    StartScreenStandIn(const std::string& name, application::AppStateMachine& machine,
                       application::service::DO_Repository& repository, const MainViewGetter& mainView,
                       const MainViewAction& createNewMainView);
    boost::shared_ptr<MainView> windowForPage() override;

private:
    MainViewAction mCreateNewMainView;
};

class AdHoc_StartScreenState : public StartScreenStandIn {
    Q_OBJECT
public:
    static AdHoc_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                                  const MainViewAction& createNewMainView);

private:
    using StartScreenStandIn::StartScreenStandIn;
};

class RH_StartScreenState : public StartScreenStandIn {
    Q_OBJECT
public:
    static RH_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                               const MainViewAction& createNewMainView);

private:
    using StartScreenStandIn::StartScreenStandIn;
};

// The host back in the menu bar: releases the main window.
class RH_AwaitSessionState : public NotBuiltState {
    Q_OBJECT
public:
    static RH_AwaitSessionState* createAndAddTo(application::AppStateMachine& machine,
                                                application::service::DO_Repository& repository,
                                                const MainViewAction& destroyMainView);

protected:
    void onEntry(QEvent* event) override;

private:
    RH_AwaitSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                         const MainViewAction& destroyMainView);

    MainViewAction mDestroyMainView;
};

// The states below show the empty page in the current main window.
class AdHoc_RemoteAccessState : public NotBuiltState {
    Q_OBJECT
public:
    static AdHoc_RemoteAccessState* createAndAddTo(application::AppStateMachine& machine,
                                                   application::service::DO_Repository& repository,
                                                   const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};

class AdHoc_InquiryEndState : public NotBuiltState {
    Q_OBJECT
public:
    static AdHoc_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                                 application::service::DO_Repository& repository,
                                                 const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};

class AdHoc_WaitingState : public NotBuiltState {
    Q_OBJECT
public:
    static AdHoc_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                              application::service::DO_Repository& repository,
                                              const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};

class SwitchProductVersionState : public NotBuiltState {
    Q_OBJECT
public:
    static SwitchProductVersionState* createAndAddTo(application::AppStateMachine& machine,
                                                     application::service::DO_Repository& repository,
                                                     const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};

class RH_SupportSessionState : public NotBuiltState {
    Q_OBJECT
public:
    static RH_SupportSessionState* createAndAddTo(application::AppStateMachine& machine,
                                                  application::service::DO_Repository& repository,
                                                  const MainViewGetter& mainView,
                                                  const MainViewAction& createNewMainView);

private:
    using NotBuiltState::NotBuiltState;
};

class RH_InquiryEndState : public NotBuiltState {
    Q_OBJECT
public:
    static RH_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
                                              application::service::DO_Repository& repository,
                                              const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};

class RH_WaitingState : public NotBuiltState {
    Q_OBJECT
public:
    static RH_WaitingState* createAndAddTo(application::AppStateMachine& machine,
                                           application::service::DO_Repository& repository,
                                           const MainViewGetter& mainView);

private:
    using NotBuiltState::NotBuiltState;
};
