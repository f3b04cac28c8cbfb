// The log's signals come before Qt's headers, whose "emit" keyword would clash with them.
#include "log/FullLog.h"

#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/values/ProductRole.h"
#include "presentation/UI/SingleEndView.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"

using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;

ShowNotConfirmedInquiryAbstractsState*
ShowNotConfirmedInquiryAbstractsState::createAndAddTo(application::AppStateMachine& machine,
                                                      application::service::DO_Repository& repository)
{
    return new ShowNotConfirmedInquiryAbstractsState(machine, repository);
}

ShowNotConfirmedInquiryAbstractsState::ShowNotConfirmedInquiryAbstractsState(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : AppState("ShowNotConfirmedInquiryAbstractsState", &machine, &repository)
{
}

void ShowNotConfirmedInquiryAbstractsState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    if (isInteractive())
        createAndShowViewForEachAbstract();
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

bool ShowNotConfirmedInquiryAbstractsState::isInteractive()
{
    SmartPtr<application::dm::ProductRole> role = objects()->instance<application::dm::ProductRole>();
    return role && role->isInteractiveMode();
}

// Over a copy of the list: confirming changes the store.
void ShowNotConfirmedInquiryAbstractsState::createAndShowViewForEachAbstract()
{
    SmartPtr<KeepNotConfirmedInquiryAbstracts> store = objects()->instance<KeepNotConfirmedInquiryAbstracts>();
    if (!store)
        return;
    for (const application::dm::UUID& id : store->abtracts()) {
        SmartPtr<InquiryAbstractValue> summary = store->find(id);
        if (!summary || summary->unreadable) {
            hx::FullLog(hx::LogError) << "stored summary " << id << " does not read; removed";
            store->confirmAbstract(id);
            continue;
        }
        createAndShowViews(summary, store->confirmAbstractEvent(id));
    }
}

void ShowNotConfirmedInquiryAbstractsState::createAndShowViews(const SmartPtr<InquiryAbstractValue>& summary,
                                                               const boost::function<void()>& closeFunction)
{
    SingleEndView::open(*objects(), summary, "ClientSingleEndView", closeFunction);
}
