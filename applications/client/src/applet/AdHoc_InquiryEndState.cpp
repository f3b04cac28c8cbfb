/*
 * Handles the summary of an ended case on entry and leaves the state again in the same call, while
 * the summary window lives on. What connects the two is the id the store gave out: the window's
 * close function carries it back here, possibly long after the state was left.
 */
#include "applet/AdHoc_InquiryEndState.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "presentation/UI/SingleEndView.h"
#include "service/DO_Repository.h"
#include "startup/Applet/AppEvent.h"

#include <QPointer>

using application::AppEvent;
using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;

namespace {

using InquiryEndEntry = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;

} // namespace

AdHoc_InquiryEndState* AdHoc_InquiryEndState::createAndAddTo(application::AppStateMachine& machine,
                                                             application::service::DO_Repository& repository,
                                                             const MainViewGetter&)
{
    return new AdHoc_InquiryEndState(machine, repository);
}

AdHoc_InquiryEndState::AdHoc_InquiryEndState(application::AppStateMachine& machine,
                                             application::service::DO_Repository& repository)
    : AppState("AdHoc_InquiryEndState", &machine, &repository)
{
}

void AdHoc_InquiryEndState::onEntry(QEvent* event)
{
    AppState::onEntry(event);
    // An entry by an event of another type gives a null cast and so an empty summary: nothing is
    // stored or shown, and the state just moves on.
    const auto* entry = dynamic_cast<const InquiryEndEntry*>(event);
    SmartPtr<InquiryAbstractValue> summary = entry ? entry->get<0>() : SmartPtr<InquiryAbstractValue>();
    SmartPtr<KeepNotConfirmedInquiryAbstracts> store = objects()->instance<KeepNotConfirmedInquiryAbstracts>();
    // The order matters: abstractShouldBeShown is asked only about a summary that exists. A
    // missing store leads to the branch below, as does a summary not to be shown.
    if (summary && store && KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(summary)) {
        const application::dm::UUID id = store->add(summary);
        // The window may outlive this state's machine; a close after that confirms nothing here.
        QPointer<AdHoc_InquiryEndState> self(this);
        // The id is captured by value, because the local one is gone when the window closes.
        createAndShowViews(summary, [self, id] {
            if (self)
                self->onClose(id);
        });
    } else if (summary) {
        // Nobody shows or keeps it: the case's chat need not be followed for it.
        summary->stopFollowingChat();
    }
    // Posted on each path, with or without a window, or the machine would stay in this state.
    post2EventBus(AppEvent<application::DONE_EVENT>::create());
}

void AdHoc_InquiryEndState::createAndShowViews(const SmartPtr<InquiryAbstractValue>& summary,
                                               const boost::function<void()>& closeFunction)
{
    SingleEndView::open(*objects(), summary, "ClientMainView", closeFunction);
}

void AdHoc_InquiryEndState::onClose(const application::dm::UUID& id)
{
    // The store is fetched anew at closing time. Without one the confirmation is skipped, but the
    // check for other open windows still runs.
    if (SmartPtr<KeepNotConfirmedInquiryAbstracts> store = objects()->instance<KeepNotConfirmedInquiryAbstracts>())
        store->confirmAbstract(id);
    // Another summary still open keeps the module: ending it would take that window away unconfirmed.
    if (!SingleEndView::isAnyOpen())
        post2EventBus(AppEvent<application::QUIT_IF_START_SCREEN_EVENT>::create());
}
