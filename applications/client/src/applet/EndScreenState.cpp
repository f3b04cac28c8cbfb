// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/ServiceRepository.h"

#include "applet/EndScreenState.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "presentation/UI/EndScreen.h"
#include "startup/Applet/AppEvent.h"

using application::dm::InquiryAbstractValue;

EndScreenState* EndScreenState::createAndAddTo(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository)
{
    return new EndScreenState(machine, repository);
}

EndScreenState::EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : AppState("EndScreenState", &machine, &repository)
{
}

EndScreenState::~EndScreenState() = default;

void EndScreenState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    setupView();
}

void EndScreenState::setupView()
{
    mEndScreen.reset(new EndScreen(*objects(), *eventBus()));
    // An empty page has no scheme: the end screen opens nothing and still moves the machine on.
    mEndScreen->createAndShow(clientEndSplashScreen());
}

void EndScreenState::onExit(QEvent* event)
{
    mEndScreen.reset();
    AppState::onExit(event);
}

void EndScreenState::onEventBus(const boost::shared_ptr<QEvent>& event)
{
    if (static_cast<int>(event->type()) != application::LEAVE_SESSION_EVENT)
        return;
    using LeaveEvent = application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;
    const auto* leave = dynamic_cast<const LeaveEvent*>(event.get());
    const SmartPtr<InquiryAbstractValue> summary = leave ? leave->get<0>() : SmartPtr<InquiryAbstractValue>();
    mLastEndPage = summary ? summary->endSplashScreen : application::dm::SplashScreenUrlValue();
}
