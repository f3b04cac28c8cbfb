#include "applet/RH_InquiryEndState.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "presentation/UI/SingleEndView.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"

using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;

RH_InquiryEndState* RH_InquiryEndState::createAndAddTo(application::AppStateMachine& machine,
                                                       application::service::DO_Repository& repository,
                                                       const MainViewGetter& mainView)
{
    return new RH_InquiryEndState(machine, repository, mainView);
}

RH_InquiryEndState::RH_InquiryEndState(application::AppStateMachine& machine,
                                       application::service::DO_Repository& repository, const MainViewGetter& mainView)
    : AppState("RH_InquiryEndState", &machine, &repository), mMainView(mainView)
{
}

void RH_InquiryEndState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    const auto* left =
        dynamic_cast<const application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>*>(
            event);
    const SmartPtr<InquiryAbstractValue> summary = left ? left->get<0>() : SmartPtr<InquiryAbstractValue>();
    if (summary)
        tryShowAbstract(summary);
    if (summary && summary->reasonOfCreation == application::dm::SessionForRemoteHostAccess)
        post2EventBus(application::AppEvent<application::RH_SESSION_DONE_EVENT>::create());
    else
        post2EventBus(application::AppEvent<application::ADHOC_SESSION_DONE_EVENT>::create());
}

void RH_InquiryEndState::tryShowAbstract(const SmartPtr<InquiryAbstractValue>& summary)
{
    SmartPtr<KeepNotConfirmedInquiryAbstracts> kept = objects()->instance<KeepNotConfirmedInquiryAbstracts>();
    if (!kept || !KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(summary)) {
        // Nobody shows or keeps it: the case's chat need not be followed for it.
        summary->stopFollowingChat();
        return;
    }
    const application::dm::UUID id = kept->add(summary);
    SingleEndView::open(*objects(), summary, cSummaryGeometryKey, [kept, id] { kept->confirmAbstract(id); });
}
