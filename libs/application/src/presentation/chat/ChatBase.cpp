/*
 * Builds a chat panel and keeps its output in step with a chat record. setupPanel() comes first,
 * setupChatInputArea() follows where the panel takes input, and finishPanel() ends the
 * construction. updateChatRecordView() compares the record with mShownPostings and mLastPosting to
 * choose between adding, partly rebuilding and fully rebuilding the output. Each of these ways
 * leads through placePosting(), which joins a posting to the last entry or starts a new one, and
 * then showGrowth(). The grouping state (mLastAuthor, mLastTime, mLastChatRecordWidget) and
 * mEntries have to change together with the widgets.
 */
#include "presentation/chat/ChatBase.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/InquiryReportToClipboardService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/WholePixelFrame.h"
#include "presentation/chat/ChatDisplayText.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/EmoticonsButtonGroup.h"
#include "presentation/chat/EmoticonsProvider.h"
#include "presentation/chat/LineDelim.h"
#include "tools/HtmlSnippets.h"
#include "tools/StyleSheets.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

using application::dm::ChatRecord;
using application::dm::Posting;

ChatBase::ChatBase(QWidget* parent) : QWidget(parent), mLineDelim(new LineDelim) {}

// Disconnecting comes first, before anything a slot could still use is deleted.
ChatBase::~ChatBase()
{
    disconnect_all();
    forgetLineDelim();
}

// A second call deletes a null pointer, which does nothing, so the destructor may follow an
// earlier call.
void ChatBase::forgetLineDelim()
{
    delete mLineDelim.data();
    mLineDelim = nullptr;
}

std::string ChatBase::postingText(const SmartPtr<Posting>& posting) const
{
    return chat_display::messageHtml(chat_display::shownText(*posting), false).toStdString();
}

// Has to run before setupChatOutput() and setupChatInput(), which hand mFont to their widgets by
// value.
void ChatBase::setupFont()
{
    mFont = QFont("Interstate-Light");
    mFont.setPixelSize(14);
}

void ChatBase::setupFrameTool()
{
    mFrameTool = new QFrame(this);
    mFrameTool->setObjectName("frameTool");
    mFrameTool->setMinimumHeight(42);
    mFrameTool->setMaximumHeight(42);
    mFrameTool->setStyleSheet("background-color: rgb(255, 255, 255);");
    mFrameTool->setFrameShape(QFrame::NoFrame);
    mFrameTool->setFrameShadow(QFrame::Plain);
    mFrameTool->setLineWidth(0);
}

void ChatBase::setupCopyButton()
{
    mPushButtonCopyContent = new QPushButton(mFrameTool);
    mPushButtonCopyContent->setObjectName("pushButtonCopyContent");
    mPushButtonCopyContent->setFixedSize(17, 19);
    mPushButtonCopyContent->setCursor(Qt::PointingHandCursor);
    // Reachable by keyboard, yet a click leaves the focus where it was, for instance in the chat
    // input.
    mPushButtonCopyContent->setFocusPolicy(Qt::TabFocus);
    // In a dialog a button that had the focus would stay its default: Return anywhere in the
    // window would copy the chat over the clipboard.
    mPushButtonCopyContent->setAutoDefault(false);
    mPushButtonCopyContent->setStyleSheet(
        "QPushButton { border: none; background-image: url(:/shared/copy_normal.png); background-repeat: no-repeat; }"
        "QPushButton:hover { background-image: url(:/shared/copy_hover.png); }");
    auto* row = new QHBoxLayout(mFrameTool);
    row->setObjectName("horizontalLayout_2");
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 20, 0);
    // The expanding spacer takes all free width and so pushes the button to the right edge.
    row->addItem(new QSpacerItem(276, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(mPushButtonCopyContent);
}

void ChatBase::setupScrollArea()
{
    mScrollArea = new QScrollArea(this);
    mScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mScrollArea->setMinimumSize(0, 0);
    mScrollArea->setContentsMargins(0, 0, 0, 0);
    mScrollArea->setFrameShape(QFrame::NoFrame);
    mScrollArea->setFrameShadow(QFrame::Plain);
    mScrollArea->setStyleSheet("border: none; margin: 0 0 0 0;");
    mScrollArea->setWidgetResizable(true);
}

// The output must have no layout when this is called, since Qt does not replace an existing one;
// clearOutput() therefore deletes the old layout first.
void ChatBase::resetOutputLayout()
{
    auto* layout = new QVBoxLayout(mChatOutput);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Entries gather at the bottom.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

void ChatBase::setupChatOutput()
{
    // Created without a parent: setupPanel() passes it to the scroll area, which then owns it.
    mChatOutput = new QWidget;
    mChatOutput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mChatOutput->setMinimumSize(0, 0);
    mChatOutput->setFont(mFont);
    mChatOutput->setContentsMargins(0, 0, 0, 0);
    resetOutputLayout();
}

QFrame* ChatBase::createUpperLine()
{
    auto* line = new QFrame;
    line->setObjectName("upperLine");
    line->setStyleSheet("color: #CBC2C2;");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(0, 0, 0, 0);
    line->setLineWidth(1);
    return line;
}

// The line has no parent yet, so it belongs to the caller until a layout or a widget takes it.
QFrame* ChatBase::createLowerLine()
{
    auto* line = new WholePixelFrame;
    line->setObjectName("lowerLine");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet("color: #CBC2C2;");
    return line;
}

// Needs the font from setupPanel(). The finished mFrameInput has no parent, so the caller has to
// place it in a layout that gives it one. Within, the frame comes first, because the input and the
// emoticon button are created as its children.
void ChatBase::setupChatInputArea()
{
    setupFrameInput();
    auto* row = new QHBoxLayout(mFrameInput);
    row->setObjectName("horizontalLayout");
    setupChatInput();
    row->addWidget(mChatInput);
    setupEmoticonButton();
    row->addWidget(mPushButtonEmoticon, 0, Qt::AlignRight);
    row->setContentsMargins(10, 5, 10, 5);
}

void ChatBase::setupFrameInput()
{
    mFrameInput = new WholePixelFrame;
    mFrameInput->setObjectName("frameInput");
    mFrameInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mFrameInput->setMinimumSize(0, 0);
    mFrameInput->setAutoFillBackground(false);
    mFrameInput->setStyleSheet("background-color:white");
    mFrameInput->setFrameShape(QFrame::Box);
    mFrameInput->setFrameShadow(QFrame::Sunken);
    // 60 is also the smallest input height that onResizeInputOutput() accepts.
    mFrameInput->setFixedHeight(60);
}

void ChatBase::setupChatInput()
{
    mChatInput = new MultiLineInput(mFrameInput);
    mChatInput->setObjectName("chatInput");
    mChatInput->setFont(mFont);
    mChatInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mChatInput->viewport()->setCursor(Qt::IBeamCursor);
    mChatInput->setFocusPolicy(Qt::StrongFocus);
    mChatInput->setStyleSheet(
        QString("#chatInput { background-color:rgb(255, 255, 255);font-family: \"Interstate-Light\";}") +
        QString::fromStdString(tools::getContextMenuStyle()));
    mChatInput->setFrameShape(QFrame::Panel);
    mChatInput->setFrameShadow(QFrame::Plain);
    mChatInput->setLineWidth(0);
    mChatInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mChatInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next widget instead of putting a tab character into the message.
    mChatInput->setTabChangesFocus(true);
}

void ChatBase::setupEmoticonButton()
{
    mPushButtonEmoticon = new QPushButton(mFrameInput);
    mPushButtonEmoticon->setObjectName("pushButtonEmoticon");
    mPushButtonEmoticon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mPushButtonEmoticon->setFixedSize(27, 30);
    mPushButtonEmoticon->setCursor(Qt::PointingHandCursor);
    // A click on the button must not take the focus from the input the emoticon is meant for.
    mPushButtonEmoticon->setFocusPolicy(Qt::NoFocus);
    mPushButtonEmoticon->setAutoFillBackground(false);
    mPushButtonEmoticon->setToolTip(QCoreApplication::translate("ChatBase", "Emoticon einfügen"));
    mPushButtonEmoticon->setAccessibleName(mPushButtonEmoticon->toolTip());
    mPushButtonEmoticon->setStyleSheet(
        "#pushButtonEmoticon { background-color: white; background-repeat: no-repeat; border: none; }");
    mPushButtonEmoticon->setIcon(QIcon(EmoticonsProvider::decoratePlain("emoticon_grin.png")));
    mPushButtonEmoticon->setIconSize(QSize(16, 16));
    mPushButtonEmoticon->setFlat(false);
}

// Builds the copy bar, the upper line and the scrolled output, and returns the panel's layout so
// that the caller can add further rows below them. The order inside matters: the font before the
// output that uses it, the tool frame before the button that sits in it, the scroll area before
// the widget put into it.
QVBoxLayout* ChatBase::setupPanel(const char* objectName, QSizePolicy::Policy vertical, const QString& copyTooltip)
{
    // A name given before the call is kept.
    if (this->objectName().isEmpty())
        setObjectName(objectName);
    resize(318, 287);
    QSizePolicy policy(QSizePolicy::Expanding, vertical);
    // setSizePolicy() replaces the whole policy, so the height-for-width flag is carried over from
    // the old one.
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setupFont();
    setupFrameTool();
    setupCopyButton();
    mPushButtonCopyContent->setToolTip(copyTooltip);
    mPushButtonCopyContent->setAccessibleName(copyTooltip);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mFrameTool);
    layout->addWidget(createUpperLine());
    layout->addSpacing(0);
    setupScrollArea();
    setupChatOutput();
    mScrollArea->setWidget(mChatOutput);
    layout->addWidget(mScrollArea);
    QObject::connect(mPushButtonCopyContent, &QPushButton::clicked, this, &ChatBase::onCopyContentToClipboard);
    // New entries change the scroll range, and arangeScrollBar() then brings the newest into view.
    QObject::connect(mScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChatBase::arangeScrollBar);
    tools::setStylesheetForScrollbar(mScrollArea->verticalScrollBar(), "chatRecordVerticalScrollBar");
    return layout;
}

void ChatBase::finishPanel()
{
    mScrollArea->resize(mScrollArea->width(), mScrollArea->height() + 5);
    // Qt looks the children up by object name here, so this has to come after the widgets are
    // created and named.
    QMetaObject::connectSlotsByName(this);
}

void ChatBase::copyRecordToClipboard(const ChatRecord& record)
{
    const std::string text = application::dm::InquiryReportToClipboardService::getChatRecordAsString(record);
    // Passing the length keeps text behind an embedded null character, which a plain C string
    // would cut off.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                                          QClipboard::Clipboard);
}

// The old postings stay visible for now: the zero count makes the next updateChatRecordView()
// clear the output, and mFreshBinding makes it empty the input once.
void ChatBase::unbindData()
{
    disconnect_all();
    mUser = nullptr;
    mInquiryModel = nullptr;
    mShownPostings = 0;
    mFreshBinding = true;
}

// placePosting() compares this name with the sender's to tell own postings from those of others.
// Without a user the client's name from the inquiry value serves, and without either the result is
// empty.
std::string ChatBase::displayName() const
{
    if (mUser)
        return mUser->displayName();
    if (mInquiryAbstractValue)
        return mInquiryAbstractValue->clientDisplayName;
    return std::string();
}

application::dm::UserIdentity ChatBase::userIdentity() const
{
    return mUser ? mUser->userIdentity() : application::dm::UserIdentity();
}

// A supporter must be assigned to the inquiry or reserved for it; a user who is no supporter skips
// that test. For both, the inquiry has to be connected, active and unfinished.
bool ChatBase::meCanEditEntries() const
{
    if (!mInquiryModel || !mUser || !mInquiryModel->isConnectedToServer())
        return false;
    if (mUser->isSupporter()) {
        // The cast relies on isSupporter() having just been true.
        const SmartPtr<application::dm::Supporter> supporter(static_cast<application::dm::Supporter*>(mUser.get()));
        if (!mInquiryModel->isAssignedSupporter(supporter) && !mInquiryModel->isReservedSupporter(supporter))
            return false;
    }
    return !mInquiryModel->isFinished() && mInquiryModel->isActiveInquiry();
}

bool ChatBase::meIsRemoteAccessParticipant() const
{
    if (!mInquiryModel || !mUser || !mInquiryModel->hasAssignedSession())
        return false;
    const SmartPtr<application::dm::Session> session = mInquiryModel->assignedSession();
    return session && session->isSessionParticipant(mUser);
}

// Taking part in the remote session is a second way in: a supporter neither assigned nor reserved
// may still write while being a participant.
bool ChatBase::mayUseChat() const
{
    if (!mInquiryModel || !mUser)
        return false;
    // isFinished() is asked again because meIsRemoteAccessParticipant() does not look at it.
    return mInquiryModel->isConnectedToServer() && (meCanEditEntries() || meIsRemoteAccessParticipant()) &&
           !mInquiryModel->isFinished();
}

// A panel built without an input row has neither widget, hence the null checks.
void ChatBase::updateChatInputView()
{
    const bool may = mayUseChat();
    if (mChatInput)
        mChatInput->setEnabled(may);
    if (mPushButtonEmoticon)
        mPushButtonEmoticon->setEnabled(may);
}

bool ChatBase::nothingAdded(const ChatRecord& record, uint32_t shown) const { return record.size() == shown; }

bool ChatBase::onlySingleLineAppended(const ChatRecord& record, uint32_t shown) const
{
    // Widened before the addition, so that where size_t is larger the sum cannot wrap at the top
    // of uint32_t.
    return record.size() == static_cast<size_t>(shown) + 1;
}

// With 5 postings shown, a record of 6 whose fifth is still the last shown one gets its sixth
// appended; a record of 6 with the new one further up is rebuilt from the affected entry on; one
// of 8 that only grew at the end gets three added; one of 4 is built anew. `isNew` reaches the
// entry only on the single append, the other ways place their postings as not new.
void ChatBase::updateChatRecordView(application::service::DO_Repository& repository, const ChatRecord& record,
                                    bool isNew)
{
    // Before the early return below, so that a new binding to an empty chat also removes what the
    // previous one left.
    if (mShownPostings == 0)
        clearOutput();
    // Only a new binding starts with an empty input: a draft being typed stays while postings
    // arrive, also the first ones of an empty chat.
    if (std::exchange(mFreshBinding, false) && mChatInput)
        mChatInput->clear();
    if (nothingAdded(record, mShownPostings))
        return;
    // One more posting is appended only where it stands last: one written earlier that arrives
    // last (the other side's clock or line was slower) stands among the shown ones.
    const bool behindShown = mShownPostings == 0 || shownPostingsLeadRecord(record);
    if (onlySingleLineAppended(record, mShownPostings) && !record.empty() && behindShown) {
        const SmartPtr<Posting> last = record.rbegin()->second;
        appendToChat(repository, last, isNew);
        mLastPosting = last;
    } else if (onlySingleLineAppended(record, mShownPostings)) {
        showPostingAmongShown(repository, record);
    } else if (shownPostingsLeadRecord(record)) {
        showPostingsAfterShown(repository, record);
    } else {
        showWholeRecord(repository, record);
    }
    // Set last, since the helpers above still work with the old count.
    mShownPostings = static_cast<uint32_t>(record.size());
}

// The record only grew behind the shown postings when the last one shown still stands where it
// stood. Looked up from the end: the few new postings are passed, not the many shown ones.
bool ChatBase::shownPostingsLeadRecord(const ChatRecord& record) const
{
    // Nothing shown, no known last posting or a record that did not grow gives false. The size
    // test also keeps the step back below from leaving the record.
    if (mShownPostings == 0 || !mLastPosting || record.size() <= mShownPostings)
        return false;
    // With 10 shown and 12 in the record this goes 12 - 10 + 1 = 3 back from the end, to the tenth
    // posting.
    const auto lastShown = std::prev(record.end(), static_cast<std::ptrdiff_t>(record.size() - mShownPostings + 1));
    return lastShown->second == mLastPosting;
}

// Several postings behind the shown ones: only they are placed, so that the cost of an update
// does not grow with the length of the chat.
void ChatBase::showPostingsAfterShown(application::service::DO_Repository& repository, const ChatRecord& record)
{
    // With 10 shown and 12 in the record it starts 2 before the end, at the eleventh posting.
    for (auto entry = std::prev(record.end(), static_cast<std::ptrdiff_t>(record.size() - mShownPostings));
         entry != record.end(); ++entry) {
        if (!entry->second)
            continue;
        placePosting(repository, entry->second, false);
        mLastPosting = entry->second;
    }
    showGrowth();
}

// One posting among the shown ones: the entries before the one it falls into stay, so that its
// cost does not grow with the length of the chat. The entries from that one on are built anew,
// since the new posting may join one of them or split it.
void ChatBase::showPostingAmongShown(application::service::DO_Repository& repository, const ChatRecord& record)
{
    // Gives the first entry to drop and the posting to go on from; without an answer the whole
    // output is rebuilt.
    const std::optional<ChatOutputEntries::Rebuild> rebuild = mEntries.rebuildForOneMore(record);
    if (!rebuild) {
        showWholeRecord(repository, record);
        return;
    }
    // Has to come before the placing, because it also sets the grouping state back to the entry
    // that is now last.
    removeEntriesFrom(rebuild->entry);
    showPostingsFrom(repository, record, rebuild->from);
}

// The grouping goes on from the entry before, as it stood when it was the last one.
void ChatBase::removeEntriesFrom(size_t entry)
{
    mEntries.removeFrom(entry);
    // The null widget alone makes placePosting() start a new entry, so with no entry left the old
    // author and time may stay.
    mLastChatRecordWidget = nullptr;
    if (entry == 0)
        return;
    const ChatOutputEntries::Entry& before = mEntries.at(entry - 1);
    mLastChatRecordWidget = before.widget;
    // addEntry() took author and time from the entry's first posting and joining does not change
    // them, so the first posting restores both.
    mLastAuthor = before.first->senderName;
    mLastTime = before.first->time;
}

// Any other change, such as a smaller or a replaced record: the output is built anew from the
// record, so that it never shows a posting twice.
void ChatBase::showWholeRecord(application::service::DO_Repository& repository, const ChatRecord& record)
{
    // With nothing shown, updateChatRecordView() has already cleared the output.
    if (mShownPostings != 0)
        clearOutput();
    // Stays null if the record holds nothing but null postings.
    mLastPosting = nullptr;
    appendToChat(repository, record);
}

// The output is sized once for the whole record: sizing it after each posting would lay out all
// entries shown so far again, which makes a long record quadratic.
void ChatBase::appendToChat(application::service::DO_Repository& repository, const ChatRecord& record)
{
    showPostingsFrom(repository, record, record.begin());
}

// Null postings are passed over and never become mLastPosting. The output has to be cleared or cut
// back to `from` beforehand, or postings would stand twice.
void ChatBase::showPostingsFrom(application::service::DO_Repository& repository, const ChatRecord& record,
                                ChatRecord::const_iterator from)
{
    for (auto entry = from; entry != record.end(); ++entry) {
        if (!entry->second)
            continue;
        placePosting(repository, entry->second, false);
        mLastPosting = entry->second;
    }
    showGrowth();
}

// Leaves mLastPosting alone; the caller sets it.
void ChatBase::appendToChat(application::service::DO_Repository& repository, const SmartPtr<Posting>& posting,
                            bool isNew)
{
    placePosting(repository, posting, isNew);
    showGrowth();
}

// Only the height follows the size hint: the scroll area keeps the output as wide as its view,
// and a width that went to the hint's and back would lay out the text of every entry again.
void ChatBase::showGrowth()
{
    mChatOutput->resize(mChatOutput->width(), mChatOutput->sizeHint().height());
    mScrollArea->viewport()->update();
}

// Joins the posting to the last entry when sender and time text equal that entry's, and starts a
// new entry otherwise. Postings by A, A, B, A with one time text thus make three entries: the two
// of A joined, then B, then A again.
void ChatBase::placePosting(application::service::DO_Repository& repository, const SmartPtr<Posting>& posting,
                            bool isNew)
{
    if (!posting)
        return;
    const bool own = posting->senderName == displayName();
    const QString html = QString::fromStdString(tools::color(cNameColor, postingText(posting)));
    const bool sameMinute = posting->time.ToSimpleTimeString(false) == mLastTime.ToSimpleTimeString(false);
    if (posting->senderName == mLastAuthor && sameMinute && mLastChatRecordWidget) {
        mLastChatRecordWidget->appendMessage(html, cNameColor, !own && isNew);
        // mEntries has to hear of each join as well, since rebuildForOneMore() later works from
        // what it recorded.
        mEntries.joinedLast();
    } else {
        addEntry(repository, posting, html, own, isNew);
    }
    // Rebuilding places postings again, so setupChatTimer() can get the same posting more than
    // once.
    if (!own)
        setupChatTimer(posting);
}

void ChatBase::addEntry(application::service::DO_Repository& repository, const SmartPtr<Posting>& posting,
                        const QString& html, bool own, bool isNew)
{
    // Sender and time of this first posting become the measure for what may join the entry.
    mLastTime = posting->time;
    mLastAuthor = posting->senderName;
    auto* entry = new ChatRecordWidget(&repository, QString::fromStdString(posting->senderName), html, mLastTime,
                                       cNameColor, own ? cOwnTextColor : cForeignTextColor,
                                       own ? cOwnBackground : cForeignBackground, !own && isNew);
    mLastChatRecordWidget = entry;
    auto* separator = new QFrame;
    separator->setFixedHeight(2);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The separator takes the background of the other side, so that it stands out from the entry
    // below it.
    separator->setStyleSheet(QString("background-color: %1;")
                                 .arg(QColor(QRgb(own ? cForeignBackground : cOwnBackground)).name()));
    // The cast holds because resetOutputLayout() installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(mChatOutput->layout());
    layout->addWidget(separator, 0, Qt::AlignTop);
    layout->addWidget(entry);
    mEntries.added(entry, separator, posting);
}

// Removes all entries and leaves the output with a fresh, empty layout. mShownPostings is not
// touched: updateChatRecordView() sets it once the new content is in place.
void ChatBase::clearOutput()
{
    if (QLayout* layout = mChatOutput->layout()) {
        // takeAt() hands the item over, so widget and item are both deleted here; the spacer is an
        // item without a widget.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget())
                delete widget;
            delete item;
        }
        delete layout;
    }
    mScrollArea->verticalScrollBar()->setMaximum(0);
    resetOutputLayout();
    mChatOutput->setMinimumSize(0, 0);
    // The widget it pointed to is gone, and placePosting() would otherwise append to it.
    mLastChatRecordWidget = nullptr;
    mEntries.clear();
}

bool ChatBase::headerEqualsLastPosting(const Posting& posting) const
{
    return mLastPosting && mLastPosting->postType == posting.postType &&
           mLastPosting->senderName == posting.senderName && mLastPosting->time.h() == posting.time.h() &&
           mLastPosting->time.m() == posting.time.m();
}

void ChatBase::scrollOutputToBottom(QScrollArea* area)
{
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

void ChatBase::onChatChanged(const SmartPtr<application::dm::Chat>&)
{
    updateView();
}

void ChatBase::onInquiryChanged()
{
    updateChatInputView();
}

void ChatBase::onSendInput()
{
    // The placeholder is text in the input itself, so without the second test the hint would go
    // out as a message.
    if (!mChatInput->toPlainText().isEmpty() && !mChatInput->isPlaceHolderTextCurrentlyShown()) {
        overtakeChatInput();
        mChatInput->document()->setTextWidth(mChatInput->viewport()->width());
    }
    // This focus reason is not the mouse's, so eventFilter() does not take the returning focus as
    // a sign that the postings were seen.
    mChatInput->setFocus(Qt::OtherFocusReason);
}

void ChatBase::onCreateEmoticonsPanel()
{
    EmoticonsButtonGroup::emoChooser(this, 14, nullptr, mChatInput);
}

void ChatBase::onChatInputChanged()
{
    int position = 0;
    if (inputMustBeShortend(&position))
        shortenInputTo(position);
}

// The position of the line break that would begin line mMaxInputLines + 1.
bool ChatBase::inputMustBeShortend(int* position) const
{
    const QString text = mChatInput->toPlainText();
    int breaks = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\n'))
            continue;
        // With mMaxInputLines = 3 the third line break is the one reported; the text before it
        // holds three lines.
        if (++breaks == mMaxInputLines) {
            *position = i;
            return true;
        }
    }
    return false;
}

void ChatBase::shortenInputTo(int position)
{
    // For four lines a, b, c, d and a limit of 3 the position is 5, which leaves a, b and "c...".
    // That text has two breaks, so checking it again shortens nothing.
    const QString shortened = mChatInput->toPlainText().left(position) + "...";
    mChatInput->clear();
    mChatInput->document()->setPlainText(shortened);
}

void ChatBase::onCopyContentToClipboard()
{
    copyContentToClipboard();
}

// Offsets are measured against the heights recorded when the drag began.
void ChatBase::onResizeInputOutput(int offset)
{
    // A positive offset enlarges the input at the output's cost. From 200 and 60, an offset of 30
    // gives 170 and 90; 130 would leave the output 70, below its minimum of 80, and -10 the input
    // 50, so both are refused and nothing moves.
    const int outputHeight = mOutputHeight - offset;
    if (outputHeight < 80 || mInputHeight + offset < 60)
        return;
    mScrollArea->resize(mScrollArea->width(), outputHeight);
    if (mFrameInput)
        mFrameInput->setFixedHeight(mInputHeight + offset);
}

// Sets the base for the offsets of onResizeInputOutput(), which are totals and not steps.
// resizeEvent() refreshes it too.
void ChatBase::onInitHeights()
{
    mOutputHeight = mScrollArea->height();
    if (mFrameInput)
        mInputHeight = mFrameInput->height();
}

void ChatBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel can be resized before setupPanel() has created the scroll area.
    if (mScrollArea)
        onInitHeights();
}

// Runs on each change of the scroll range and goes to the end, also when the user had scrolled up.
void ChatBase::arangeScrollBar(int, int max)
{
    mScrollArea->verticalScrollBar()->setValue(max);
}

// Clears the unread counter on signs of attention and handles Return in the input: alone it sends,
// with Shift or Ctrl it starts a new line. Other keys go on to the input.
bool ChatBase::eventFilter(QObject* watched, QEvent* event)
{
    const bool input = mChatInput && watched == mChatInput;
    // The user is busy with something the panel watches: he sees the postings.
    if (!input) {
        removeAllFromCounter();
        return false;
    }
    // Focus arriving by Tab or set by code is no sign of reading, a click is.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        removeAllFromCounter();
    if (event->type() != QEvent::KeyPress)
        return false;
    removeAllFromCounter();
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        // The new line starts the user's text, also where the key came before the focus-in.
        mChatInput->hidePlaceHolderText();
        QTextCursor end(mChatInput->document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
    } else {
        overtakeChatInput();
    }
    // Both branches changed the text, so the document is fitted to the visible width again.
    mChatInput->document()->setTextWidth(mChatInput->viewport()->width());
    // The key ends here; passed on, the input would handle Return a second time.
    return true;
}
