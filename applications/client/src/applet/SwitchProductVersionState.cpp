// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "applet/SwitchProductVersionState.h"

#include "domainmodel/SwitchProductGeneration.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/session/SessionIdDeEncoderPolicy.h"
#include "presentation/UI/DownloadAndUnpackSetupForProductSwitch.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SwitchVersionView.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "threading/Posting.h"

#include <QPointer>

#include <string>

using application::dm::SwitchProductGeneration;

SwitchProductVersionState* SwitchProductVersionState::createAndAddTo(application::AppStateMachine& machine,
                                                                     application::service::DO_Repository& repository,
                                                                     const MainViewGetter& mainView)
{
    return new SwitchProductVersionState(machine, repository, mainView);
}

SwitchProductVersionState::SwitchProductVersionState(application::AppStateMachine& machine,
                                                     application::service::DO_Repository& repository,
                                                     const MainViewGetter& mainView)
    : AppState("SwitchProductVersionState", &machine, &repository),
      mConfiguration(repository.instance<application::dm::Configuration>()),
      mMainView(mainView)
{
}

SwitchProductVersionState::~SwitchProductVersionState()
{
    ++mRound;
    mVersionView.reset();
}

unsigned int SwitchProductVersionState::getMajorVersionFromSessionId(const application::dm::SessionNameIdentity& session)
{
    return application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(session.name());
}

void SwitchProductVersionState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    ++mRound;
    mFinished = false;
    // An event without a session name (the main window can post one) counts as an empty name,
    // which gives generation 0.
    const auto* typed =
        dynamic_cast<const application::AppEvent<application::SWITCH_PRODUCT_GENERATION, std::string>*>(event);
    mSessionName = typed ? application::dm::SessionNameIdentity(typed->get<0>()) : application::dm::SessionNameIdentity();
    mVersionView.reset(new SwitchVersionView(*objects(), *eventBus()));
    if (boost::shared_ptr<MainView> window = mMainView()) {
        window->addContentWidget(mVersionView.get());
        window->hideSettingsButton();
    }
    trySwitchToVersion(version());
}

void SwitchProductVersionState::onExit(QEvent* event)
{
    AppState::onExit(event);
    ++mRound;
    mVersionView.reset();
}

SmartPtr<SwitchProductGeneration> SwitchProductVersionState::generations()
{
    return objects()->instance<SwitchProductGeneration>();
}

// The answers come on the thread that reports them (a pool thread waits for the setup, the
// execute service reports a start on its own): the steps run on the state's thread.
boost::function<void(hx::ErrorID)> SwitchProductVersionState::answer(Step step)
{
    QPointer<SwitchProductVersionState> self(this);
    const uint32_t round = mRound;
    const auto onStateThread = [self, round, step](hx::ErrorID error) {
        if (self && self->mRound == round && self->isActive())
            (self.data()->*step)(error);
    };
    const SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    return [home, onStateThread](hx::ErrorID error) {
        if (!home || hx::threading::currentThreadInfo().get() == home.get())
            return onStateThread(error);
        hx::threading::post2thread(home, hx::delegate::makeFunctorBox([onStateThread, error] { onStateThread(error); }));
    };
}

void SwitchProductVersionState::trySwitchToVersion(unsigned int generation)
{
    SmartPtr<SwitchProductGeneration> switcher = generations();
    if (!switcher) {
        updateFinallyFailed(hx::hx_NotSupportedFeature);
        return;
    }
    switcher->searchNow(static_cast<int32_t>(generation), answer(&SwitchProductVersionState::onSearchDone));
}

void SwitchProductVersionState::onSearchDone(hx::ErrorID)
{
    SmartPtr<SwitchProductGeneration> switcher = generations();
    if (switcher && switcher->has(static_cast<int32_t>(version())))
        switchToFoundClient();
    else
        setupDownloadWithProgressBar(version());
}

void SwitchProductVersionState::switchToFoundClient()
{
    // The number travels as one argument; one that is not all digits is refused by the switch.
    generations()->switchTo(static_cast<int32_t>(version()), mSessionName.name(),
                            answer(&SwitchProductVersionState::onSwitchToDone));
}

void SwitchProductVersionState::setupDownloadWithProgressBar(unsigned int generation)
{
    SmartPtr<SwitchProductGeneration> switcher = generations();
    mDownloadDialog = DownloadAndUnpackSetupForProductSwitch::create();
    boost::shared_ptr<DownloadAndUnpackSetupForProductSwitch> dialog = mDownloadDialog;
    switcher->updateNow(
        static_cast<int32_t>(generation), [dialog](float percent) { dialog->newValue(percent); },
        answer(&SwitchProductVersionState::onUpdateDone));
    QPointer<SwitchProductVersionState> self(this);
    const uint32_t round = mRound;
    mDownloadDialog->show([self, round] {
        if (self && self->mRound == round && self->isActive())
            self->cancelDownload();
    });
}

void SwitchProductVersionState::onUpdateDone(hx::ErrorID error)
{
    SmartPtr<SwitchProductGeneration> switcher = generations();
    if (!switcher || !switcher->hasSetup(static_cast<int32_t>(version()))) {
        updateFinallyFailed(error ? error : hx::hx_FileDoesNotExists);
        return;
    }
    switcher->performSetup(static_cast<int32_t>(version()), answer(&SwitchProductVersionState::onSetupStarted));
}

// The setup's own result is only logged: whether it brought the client, the search tells.
void SwitchProductVersionState::onSetupStarted(hx::ErrorID error)
{
    if (error != hx::NoError)
        hx::FullLog(hx::LogError) << "setup of generation " << version() << " failed: " << error;
    generations()->searchNow(static_cast<int32_t>(version()), answer(&SwitchProductVersionState::onSetupDone));
}

void SwitchProductVersionState::onSetupDone(hx::ErrorID error)
{
    SmartPtr<SwitchProductGeneration> switcher = generations();
    if (switcher && switcher->has(static_cast<int32_t>(version())))
        switchToFoundClient();
    else
        updateFinallyFailed(error ? error : hx::hx_FileDoesNotExists);
}

// A client that did not start is no switch: the number waits for the next start instead.
void SwitchProductVersionState::onSwitchToDone(hx::ErrorID error)
{
    if (error != hx::NoError) {
        keepConnectionID_untilNextStart();
        hx::FullLog(hx::LogError) << "client of generation " << version() << " did not start: " << error;
        finish(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    finish(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void SwitchProductVersionState::cancelDownload()
{
    ++mRound;
    mDownloadDialog.reset();
    if (SmartPtr<SwitchProductGeneration> switcher = generations())
        switcher->cancelUpdate();
    keepConnectionID_untilNextStart();
    finish(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::updateFinallyFailed(hx::ErrorID error)
{
    hx::FullLog(hx::LogError) << "no client of generation " << version() << " to be had: " << error;
    keepConnectionID_untilNextStart();
    openDownloadPageOfCorrectClient();
    finish(application::AppEvent<application::CANCEL_EVENT>::create());
}

void SwitchProductVersionState::keepConnectionID_untilNextStart()
{
    if (mConfiguration)
        mConfiguration->setDefaultConnectId(mSessionName.name());
}

void SwitchProductVersionState::openDownloadPageOfCorrectClient()
{
    tools::openJumplink(tools::JumplinkMethod::startguest, objects(), {{"version", std::to_string(version())}});
}

void SwitchProductVersionState::finish(const application::AppEventPtr& event)
{
    if (mFinished)
        return;
    mFinished = true;
    post2EventBus(event);
}
