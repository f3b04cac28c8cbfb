/*
 * Shows the history record of a case without any means to write into it. Bound to a live model, it
 * redraws whenever the model reports a changed history; given a summary, it appends that record
 * once and listens for nothing further. Copying takes its record from whichever of the two sources
 * is set, the model first.
 */
#include "presentation/chat/SingleHistoryView.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/User.h"

#include <QCoreApplication>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

SingleHistoryView::SingleHistoryView(QWidget* parent) : ChatBase(parent)
{
    QVBoxLayout* layout =
        setupPanel("SingleHistoryView", QSizePolicy::Minimum,
                   QCoreApplication::translate("SingleHistoryView", "Kopiert die Verlaufs-Daten in die Zwischenablage"));
    // Tab stops on the record: a screen reader names it by its page's tab.
    scrollArea()->setAccessibleName(QCoreApplication::translate("SingleHistoryView", "Verlauf"));
    layout->addWidget(createLowerLine());
    finishPanel();
}

SingleHistoryView::~SingleHistoryView()
{
    disconnect_all();
}

void SingleHistoryView::bindDate(application::service::DO_Repository& repository,
                                 const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                                 const SmartPtr<application::dm::User>& user)
{
    // Cuts the connections to the previous model before the new one is stored, so its events no
    // longer reach this view.
    unbindData();
    DM_AccessTools::setup(&repository);
    mUser = user;
    mInquiryModel = model;
    if (!mInquiryModel)
        return;
    // The connection is made even when no history is assigned yet; only the first drawing waits
    // for one, and the event brings it later.
    if (mInquiryModel->historyChangedEvent().connect(this, &SingleHistoryView::onHistoryChanged) &&
        mInquiryModel->assignedHistory())
        updateView();
}

void SingleHistoryView::setupForShowingFixedContent(application::service::DO_Repository& repository,
                                                    const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
    DM_AccessTools::setup(&repository);
    mInquiryAbstractValue = summary;
    if (summary)
        appendToChat(repository, summary->historyRecord);
}

void SingleHistoryView::unbindData()
{
    // Comes before the base class lets go of its data, so no history event arrives in between.
    disconnect_all();
    ChatBase::unbindData();
}

void SingleHistoryView::updateView()
{
    if (mInquiryModel && objects())
        updateChatRecordView(*objects(), mInquiryModel->assignedHistoryRecords(), false);
}

void SingleHistoryView::onHistoryChanged(const SmartPtr<application::dm::Chat>&)
{
    updateView();
}

void SingleHistoryView::copyContentToClipboard()
{
    application::dm::ChatRecord record;
    if (mInquiryModel) {
        // A model without a history leaves the record empty; the summary is not consulted in its
        // place.
        if (const SmartPtr<application::dm::Chat> history = mInquiryModel->assignedHistory())
            record = history->getChatRecord();
    } else if (mInquiryAbstractValue) {
        record = mInquiryAbstractValue->historyRecord;
    }
    copyRecordToClipboard(record);
}
