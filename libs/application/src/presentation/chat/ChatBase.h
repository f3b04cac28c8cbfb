#pragma once
// The base of the two chat panels of a support case: the pieces of a panel (tool bar with copy
// button, scrollable output of entries, the input frame with the chat input and the emoticon
// button, and the draggable delimiter between output and input), the rules that decide whether
// the local user may chat in the bound case, the incremental display of a chat record as
// entries (one per author and minute of the local time), the input's line limit and keys, and
// the moving of height between output and input. The panels place the pieces, bind the domain
// objects and supply the pure operations. Main thread only.

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/chat/Posting.h"
#include "smart_ptr/SmartPtr.h"
#include "presentation/chat/ChatOutputEntries.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/LineDelim.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QFont>
#include <QPointer>
#include <QSizePolicy>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <string>

class MultiLineInput;
class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace application::dm {
class Chat;
class InquiryAbstractValue;
class InquiryRdModelProjection;
class User;
} // namespace application::dm

class ChatBase : public QWidget,
                 public application::DM_AccessTools,
                 public hx::delegate::CallBack,
                 public hx::delegate::Observable {
    Q_OBJECT
public:
    // The entry colours.
    static constexpr unsigned cNameColor = 0x4f4e52;
    static constexpr unsigned cOwnTextColor = 0x4f4e52;
    static constexpr unsigned cForeignTextColor = 0xff9900;
    static constexpr unsigned cOwnBackground = 0xffffff;
    static constexpr unsigned cForeignBackground = 0xf7f7f7;

    explicit ChatBase(QWidget* parent = nullptr);
    ~ChatBase() override;

    // Starts the unread handling of a posting of the other party.
    virtual void setupChatTimer(const SmartPtr<application::dm::Posting>& posting) = 0;
    virtual void updateView() = 0;
    virtual void removeAllFromCounter() = 0;
    virtual void copyContentToClipboard() = 0;
    virtual void overtakeChatInput() = 0;
    // The posting as the output shows it: rich text in UTF-8, whatever the posting held escaped.
    virtual std::string postingText(const SmartPtr<application::dm::Posting>& posting) const;

    void unbindData();
    std::string displayName() const;
    application::dm::UserIdentity userIdentity() const;
    bool meCanEditEntries() const;
    bool meIsRemoteAccessParticipant() const;
    bool mayUseChat() const;
    void updateChatInputView();
    void updateChatRecordView(application::service::DO_Repository& repository,
                              const application::dm::ChatRecord& record, bool isNew);
    void appendToChat(application::service::DO_Repository& repository,
                      const SmartPtr<application::dm::Posting>& posting, bool isNew);
    void appendToChat(application::service::DO_Repository& repository, const application::dm::ChatRecord& record);
    void clearOutput();

    bool nothingAdded(const application::dm::ChatRecord& record, uint32_t shown) const;
    bool onlySingleLineAppended(const application::dm::ChatRecord& record, uint32_t shown) const;
    void setLastPosting(const SmartPtr<application::dm::Posting>& posting) { mLastPosting = posting; }
    void resetLastPosting() { mLastPosting = nullptr; }
    SmartPtr<application::dm::Posting> lastPosting() const { return mLastPosting; }
    bool headerEqualsLastPosting(const application::dm::Posting& posting) const;
    static void scrollOutputToBottom(QScrollArea* area);
    void onChatChanged(const SmartPtr<application::dm::Chat>& chat);
    void onInquiryChanged();

    QScrollArea* scrollArea() const { return mScrollArea; }
    QWidget* chatOutput() const { return mChatOutput; }
    MultiLineInput* chatInput() const { return mChatInput; }
    QFrame* frameInput() const { return mFrameInput; }
    QPushButton* copyButton() const { return mPushButtonCopyContent; }
    QPushButton* emoticonButton() const { return mPushButtonEmoticon; }
    LineDelim* lineDelim() const { return mLineDelim; }
    ChatRecordWidget* lastChatRecordWidget() const { return mLastChatRecordWidget; }
    int maxInputLines() const { return mMaxInputLines; }

public Q_SLOTS:
    void onSendInput();
    void onCreateEmoticonsPanel();
    void onChatInputChanged();
    void onCopyContentToClipboard();
    void onResizeInputOutput(int offset);
    void onInitHeights();
    void resizeEvent(QResizeEvent* event) override;
    void arangeScrollBar(int min, int max);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void setupFont();
    void setupFrameTool();
    void setupCopyButton();
    void setupScrollArea();
    void setupChatOutput();
    QFrame* createUpperLine();
    QFrame* createLowerLine();
    void setupChatInputArea();
    // What both panels show alike: the panel's name, size and policies, the tool bar with the
    // copy button and its tooltip, the upper line and the output in its scroll area, in a
    // vertical layout that the panel goes on filling. The scroll bar is styled.
    QVBoxLayout* setupPanel(const char* objectName, QSizePolicy::Policy vertical, const QString& copyTooltip);
    // Step 6 of a panel's set-up, once its layout is complete.
    void finishPanel();
    static void copyRecordToClipboard(const application::dm::ChatRecord& record);
    // The input pieces go; the panel keeps only tool bar, upper line and output.
    void forgetChatInput() { mChatInput = nullptr, mFrameInput = nullptr, mPushButtonEmoticon = nullptr; }
    void forgetLineDelim();

    std::string mLastAuthor;
    application::dm::DateTime mLastTime;
    SmartPtr<application::dm::User> mUser;
    SmartPtr<application::dm::Posting> mLastPosting;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiryModel;
    SmartPtr<application::dm::InquiryAbstractValue> mInquiryAbstractValue;
    uint32_t mShownPostings = 0;
    // Set until the first record update after a binding, which clears the input.
    bool mFreshBinding = true;
    int32_t mMaxInputLines = 300;
    QFrame* mFrameTool = nullptr;
    QPushButton* mPushButtonCopyContent = nullptr;
    QScrollArea* mScrollArea = nullptr;
    QWidget* mChatOutput = nullptr;
    QFrame* mFrameInput = nullptr;
    MultiLineInput* mChatInput = nullptr;
    QPushButton* mPushButtonEmoticon = nullptr;
    // Owned here until a panel places it; guarded, since its placed parent deletes it then.
    QPointer<LineDelim> mLineDelim;
    int32_t mOutputHeight = 0;
    int32_t mInputHeight = 0;
    // Guarded: an entry goes with the output when the output is cleared.
    QPointer<ChatRecordWidget> mLastChatRecordWidget;
    QFont mFont;

private:
    // What the output shows, entry by entry, so that a posting among the shown ones rebuilds
    // only the entries from its own on.
    ChatOutputEntries mEntries;

    void setupFrameInput();
    void setupChatInput();
    void setupEmoticonButton();
    bool inputMustBeShortend(int* position) const;
    void shortenInputTo(int position);
    bool shownPostingsLeadRecord(const application::dm::ChatRecord& record) const;
    void showPostingsAfterShown(application::service::DO_Repository& repository,
                                const application::dm::ChatRecord& record);
    void showPostingAmongShown(application::service::DO_Repository& repository,
                               const application::dm::ChatRecord& record);
    void showWholeRecord(application::service::DO_Repository& repository, const application::dm::ChatRecord& record);
    // Places the record's postings from the position on, and sizes the output once after them.
    void showPostingsFrom(application::service::DO_Repository& repository, const application::dm::ChatRecord& record,
                          application::dm::ChatRecord::const_iterator from);
    // Takes the entries from this one on away; the next posting placed follows the one before.
    void removeEntriesFrom(size_t entry);
    // Shows one posting without sizing the output; a caller placing many sizes it once after.
    void placePosting(application::service::DO_Repository& repository, const SmartPtr<application::dm::Posting>& posting,
                      bool isNew);
    void showGrowth();
    void addEntry(application::service::DO_Repository& repository, const SmartPtr<application::dm::Posting>& posting,
                  const QString& html, bool own, bool isNew);
    void resetOutputLayout();
};
