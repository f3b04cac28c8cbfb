/*
 * Shows the chat of a case, sends what is typed and keeps the number of unread postings up to
 * date. A change of the bound model redraws the record; a posting handed to setupChatTimer gets a
 * timer, and when that fires, removeFromCounter takes the posting off the counter. The counter's
 * new number comes back through onChangedAmountOfMessages and leaves as amountChanged. Timers and
 * counter are reached through the model and the container, so binding starts with unbinding, while
 * the old ones are still set.
 */
#include "presentation/chat/SingleChatView.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/UnbrokenRuns.h"
#include "presentation/chat/ChatCounter.h"
#include "presentation/chat/ChatCounterContainer.h"
#include "presentation/chat/ChatDisplayText.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/ChatTimer.h"
#include "presentation/chat/LineDelim.h"
#include "threading/Threads.h"
#include "tools/Escaping.h"
#include "tools/Fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// setupPanel comes first because it returns the layout the rest is added to. The order of adding
// puts the lower line above the delimiter and the input at the bottom.
SingleChatView::SingleChatView(QWidget* parent) : ChatBase(parent)
{
    QVBoxLayout* layout =
        setupPanel("SingleChatView", QSizePolicy::Expanding,
                   QCoreApplication::translate("SingleChatView", "Kopiert die Chat-Daten in die Zwischenablage"));
    // Tab stops on the record: a screen reader names it by its page's tab.
    scrollArea()->setAccessibleName(QCoreApplication::translate("SingleChatView", "Chat"));
    mLowerLine = createLowerLine();
    layout->addWidget(mLowerLine);
    layout->addWidget(mLineDelim);
    setupChatInputArea();
    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(20, 10, 20, 10);
    inputRow->addWidget(mFrameInput);
    layout->addLayout(inputRow);

    QObject::connect(mChatInput, &QPlainTextEdit::textChanged, this, &ChatBase::onChatInputChanged);
    text_runs::wrapAnywhereWhileRunsAreLong(*mChatInput);
    QObject::connect(mPushButtonEmoticon, &QPushButton::clicked, this, &ChatBase::onCreateEmoticonsPanel);
    QObject::connect(mLineDelim, &LineDelim::emitOffset, this, &ChatBase::onResizeInputOutput);
    QObject::connect(mLineDelim, &LineDelim::initSig, this, &ChatBase::onInitHeights);
    mChatInput->installEventFilter(this);
    finishPanel();
    setupFontSizes();
    mChatInput->setPlaceHolderText(QCoreApplication::translate("SingleChatView", "Geben Sie eine Nachricht ein"));
}

// Ending the timers calls back into removeFromCounter, so it has to happen here, while the members
// of this class still exist.
SingleChatView::~SingleChatView()
{
    unbindData();
}

void SingleChatView::bindDataForClientWithInput(application::service::DO_Repository& repository,
                                                const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                                                const SmartPtr<application::dm::User>& user)
{
    // Without a container the panel keeps a counter of its own instead of sharing one.
    bindData(repository, model, user, {});
}

void SingleChatView::bindDateForSupporter(application::service::DO_Repository& repository,
                                          const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                                          const SmartPtr<application::dm::Supporter>& supporter,
                                          const boost::shared_ptr<ChatCounterContainer>& container)
{
    bindData(repository, model, SmartPtr<application::dm::User>(supporter.get()), container);
}

void SingleChatView::bindData(application::service::DO_Repository& repository,
                              const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                              const SmartPtr<application::dm::User>& user,
                              const boost::shared_ptr<ChatCounterContainer>& container)
{
    // Must precede the assignments below: the old counter is looked up through the old model and
    // container.
    unbindData();
    DM_AccessTools::setup(&repository);
    mUser = user;
    mChatCounterContainer = container;
    mInquiryModel = model;
    if (!mInquiryModel)
        return;
    // The record is drawn straight away, since no chat event need follow the binding.
    if (mInquiryModel->chatChangedEvent().connect(this, &SingleChatView::onChatChanged))
        updateView();
    mInquiryModel->getChangeEvent().connect(this, &SingleChatView::onInquiryChanged,
                                            hx::threading::currentThreadInfo());
    // Comes after the connection to the change event; an earlier notification would miss this
    // view.
    mInquiryModel->notifyChange();
    // The mouse counts as inside until a leave event says otherwise, so timers can start without
    // an enter event having come first.
    mMouseInside = true;
    if (mInquiryModel->isMySelfInteresstedInChat(mUser))
        setupChatCounter();
}

void SingleChatView::setupForShowingFixedContent(application::service::DO_Repository& repository,
                                                 const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
    DM_AccessTools::setup(&repository);
    mChatCounterContainer.reset();
    mInquiryAbstractValue = summary;
    delete mChatInput;
    delete mFrameInput;
    // inputHasFocus and overtakeChatInput test mChatInput before they use it, so the pointer must
    // not outlive the deleted widget.
    forgetChatInput();
    forgetLineDelim();
    delete mLowerLine;
    mLowerLine = nullptr;
    if (!summary)
        return;
    appendToChat(repository, summary->chatRecord);
    // Notes how many postings are on display already, 12 for a record of 12, before the summary's
    // change event can bring more.
    mShownPostings = static_cast<uint32_t>(summary->chatRecord.size());
    summary->getChangeEvent().connect(this, &SingleChatView::showPostingsTakenLater,
                                      hx::threading::currentThreadInfo());
}

// The summary still takes the postings that reach its case's chat after the case ended.
void SingleChatView::showPostingsTakenLater()
{
    if (mInquiryAbstractValue && objects())
        updateChatRecordView(*objects(), mInquiryAbstractValue->chatRecord, false);
}

// The model's events are cut first, so none arrives halfway through. The base class goes last
// because the steps before it still read mInquiryModel and the container.
void SingleChatView::unbindData()
{
    disconnect_all();
    stopChatTimers();
    disconnectChatCounter();
    ChatBase::unbindData();
}

void SingleChatView::updateView()
{
    if (!mInquiryModel || !objects())
        return;
    updateChatRecordView(*objects(), mInquiryModel->assignedChatRecords(), true);
    updateChatInputView();
}

// The chat passed in is not used; the records are read afresh from the model.
void SingleChatView::onChatChanged(const SmartPtr<application::dm::Chat>&)
{
    updateView();
}

void SingleChatView::onInquiryChanged()
{
    updateChatInputView();
    if (mInquiryModel && mInquiryModel->isMySelfInteresstedInChat(mUser))
        setupChatCounter();
    else
        disconnectChatCounter();
}

// Runs on every change the read model announces, so a counter is made only for a chat not
// counted yet: a new one would start at the server's present time and drop every posting still
// unread.
void SingleChatView::setupChatCounter()
{
    if (!mInquiryModel || !mInquiryModel->hasAssignedChat() || !objects())
        return;
    listenTo(mChatCounterContainer ? sharedCounterOfAssignedChat() : ownCounterOfAssignedChat());
    // Follows listenTo, so that whatever number the counter sends out finds this view connected.
    if (mChatCounter)
        mChatCounter->forceUpdate();
}

// Panels given the same container find the same counter by the chat's identity, so a posting read
// in one of them is off the count of the others too. The first panel to ask makes the counter and
// registers it.
boost::shared_ptr<ChatCounter> SingleChatView::sharedCounterOfAssignedChat()
{
    if (ChatCounterContainerElement* element = mChatCounterContainer->find(mInquiryModel->assignedChatIdentity()))
        return element->mCounter;
    const SmartPtr<application::dm::Chat> chat = mInquiryModel->assignedChat();
    auto* made = new ChatCounterContainerElement(chat, ChatCounter::create(*objects(), chat, mUser));
    mChatCounterContainer->addElement(made);
    return made->mCounter;
}

boost::shared_ptr<ChatCounter> SingleChatView::ownCounterOfAssignedChat()
{
    const SmartPtr<application::dm::Chat> chat = mInquiryModel->assignedChat();
    // Keeping the present counter preserves its unread postings; another chat or another user gets
    // a fresh one.
    if (mChatCounter && mChatCounter->counts(chat, mUser))
        return mChatCounter;
    return ChatCounter::create(*objects(), chat, mUser);
}

// One connection per counter: a second one would send each of its numbers out twice.
void SingleChatView::listenTo(const boost::shared_ptr<ChatCounter>& counter)
{
    // Disconnected before the assignment below, which may let go of the last reference to the old
    // counter.
    if (mChatCounter && mChatCounter != counter)
        QObject::disconnect(mChatCounter.get(), &ChatCounter::amountChanged, this,
                            &SingleChatView::onChangedAmountOfMessages);
    mChatCounter = counter;
    if (mChatCounter)
        QObject::connect(mChatCounter.get(), &ChatCounter::amountChanged, this,
                         &SingleChatView::onChangedAmountOfMessages, Qt::UniqueConnection);
}

void SingleChatView::disconnectChatCounter()
{
    if (!mChatCounterContainer || !mInquiryModel)
        return;
    if (const boost::shared_ptr<ChatCounter> counter = getChatCounter())
        QObject::disconnect(counter.get(), &ChatCounter::amountChanged, this, &SingleChatView::onChangedAmountOfMessages);
}

// The container's counter has precedence. The panel's own pointer answers when there is no
// container or model, or the container does not know the chat.
boost::shared_ptr<ChatCounter> SingleChatView::getChatCounter() const
{
    if (mChatCounterContainer && mInquiryModel) {
        if (ChatCounterContainerElement* element = mChatCounterContainer->find(mInquiryModel->assignedChatIdentity()))
            return element->mCounter;
    }
    return mChatCounter;
}

// The timer starts only after the record update that showed the posting has returned: nothing
// of the application runs inside the update, so a panel unbound or deleted meanwhile is never
// touched (its timers are ended by the unbinding, a deleted panel gets no queued call).
void SingleChatView::setupChatTimer(const SmartPtr<application::dm::Posting>& posting)
{
    auto* timer = new ChatTimer(posting);
    // Owned by the view: a timer not yet fired goes with it (no event loop may follow its end).
    timer->setParent(this);
    // Connected now, while the pointer still names this posting's widget; a later posting may
    // replace it. If the widget is deleted first, Qt drops the connection.
    if (mLastChatRecordWidget)
        QObject::connect(timer, &ChatTimer::isDone, mLastChatRecordWidget.data(), &ChatRecordWidget::newExpired);
    QObject::connect(timer, &ChatTimer::fired, this, &SingleChatView::removeFromCounter);
    mChatTimers.append(timer);
    // One queued call serves all timers made in the same update: three new postings make three
    // timers but a single call.
    if (mTimerStartPosted)
        return;
    mTimerStartPosted = true;
    // Called by name, so startWaitingTimers has to stay a slot, and renaming it without changing
    // this string fails only at run time.
    QMetaObject::invokeMethod(this, "startWaitingTimers", Qt::QueuedConnection);
}

// Any active window of the application is enough; it need not be the one that holds this panel.
bool SingleChatView::isLookedAt() const
{
    return QApplication::activeWindow() != nullptr && mMouseInside && isVisible();
}

void SingleChatView::startWaitingTimers()
{
    // Cleared even when nothing is started, or no later posting could queue the call again. Timers
    // left waiting are started by the next enterEvent.
    mTimerStartPosted = false;
    if (!isLookedAt())
        return;
    for (ChatTimer* timer : mChatTimers)
        if (!timer->isActive())
            timer->start();
}

void SingleChatView::stopChatTimers()
{
    // Walks a copy because removeFromCounter takes each ended timer out of mChatTimers.
    const QList<ChatTimer*> pending = mChatTimers;
    for (ChatTimer* timer : pending) {
        timer->stop();
        timer->done();
    }
}

// Takes over the transporter and deletes it last, after its timer and posting have been used.
// Another slot connected to the same signal must therefore not keep the pointer.
void SingleChatView::removeFromCounter(ChatTransporter* trans)
{
    mChatTimers.removeOne(trans->timer);
    // The timer is the sender of the signal being handled, so it may be deleted only after control
    // has returned to the event loop.
    trans->timer->deleteLater();
    if (const boost::shared_ptr<ChatCounter> counter = getChatCounter())
        counter->removeFromList(*trans->posting);
    delete trans;
}

void SingleChatView::removeAllFromCounter()
{
    // Ends the pending timers first; clear() then drops the postings that had no timer.
    stopChatTimers();
    if (!mChatCounterContainer || !mInquiryModel)
        return;
    if (ChatCounterContainerElement* element = mChatCounterContainer->find(mInquiryModel->assignedChatIdentity()))
        if (element->mCounter)
            element->mCounter->clear();
}

// A drop to 0 always goes out; a rise is held back while the user types in the chat.
void SingleChatView::onChangedAmountOfMessages(int count)
{
    // With the focus in the input a 3 is held back and a 0 passes; without it both go out.
    if (inputHasFocus() && count != 0)
        return;
    Q_EMIT amountChanged(count);
}

// While the user types, pending postings count as read at once; otherwise their waiting time
// starts now. The list is copied because done() leads to removals from it.
void SingleChatView::enterEvent(QEvent* event)
{
    event->ignore();
    mMouseInside = true;
    const QList<ChatTimer*> pending = mChatTimers;
    for (ChatTimer* timer : pending) {
        if (inputHasFocus())
            timer->done();
        else
            timer->start();
    }
}

void SingleChatView::leaveEvent(QEvent* event)
{
    event->ignore();
    // Timers already running carry on; the flag only keeps startWaitingTimers from starting
    // others.
    mMouseInside = false;
}

// Peers expect the posting in its XML-conform form. Return reaches the input also while it
// shows its placeholder (before the focus-in of a window not yet active), which is no posting.
void SingleChatView::overtakeChatInput()
{
    if (!mChatInput || !mInquiryModel || mChatInput->isPlaceHolderTextCurrentlyShown())
        return;
    const QString input = mChatInput->toPlainText();
    if (input.isEmpty())
        return;
    std::string text;
    std::makeStringXMLConform(text, input.toUtf8().toStdString());
    if (const SmartPtr<application::dm::Chat> chat = mInquiryModel->assignedChat())
        chat->postChat(displayName(), userIdentity(), text);
    // The case's chat and the session chat are served independently, so with both assigned the
    // same text is posted to each.
    if (const SmartPtr<application::dm::Chat> sessionChat = mInquiryModel->assignedSessionChat())
        sessionChat->postChat(displayName(), userIdentity(), text);
    // Emptying the input emits textChanged, so onChatInputChanged runs once more here.
    mChatInput->clear();
}

void SingleChatView::copyContentToClipboard()
{
    application::dm::ChatRecord record;
    // A bound model has precedence over a summary; with neither, an empty record is handed on.
    if (mInquiryModel)
        record = mInquiryModel->assignedChatRecords();
    else if (mInquiryAbstractValue)
        record = mInquiryAbstractValue->chatRecord;
    copyRecordToClipboard(record);
}

std::string SingleChatView::postingText(const SmartPtr<application::dm::Posting>& posting) const
{
    return chat_display::messageHtml(chat_display::shownText(*posting), true).toStdString();
}

void SingleChatView::setupFontSizes()
{
    tools::setPixelSizeTo(mChatInput, 14);
}

// Stands for "the user is typing" throughout this class; false once the input has been removed for
// fixed content.
bool SingleChatView::inputHasFocus() const
{
    return mChatInput && mChatInput->hasFocus();
}
