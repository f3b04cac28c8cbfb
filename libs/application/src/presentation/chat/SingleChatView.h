#pragma once
// The chat panel of a support case: the case's chat with an input to write into it. It counts
// the postings the user has not read yet, marks a shown posting of the other party read 5000 ms
// after the mouse is over the panel (at once when the user types), and signals the number,
// held back while the user types. Either bound to the live read model of a case, or showing
// the chat of a finished case's summary. Main thread only.

#include "presentation/chat/ChatBase.h"

#include <QList>

#include <boost/shared_ptr.hpp>

class ChatCounter;
class ChatCounterContainer;
class ChatTimer;
struct ChatTransporter;

namespace application::dm {
class Supporter;
}

class SingleChatView : public ChatBase {
    Q_OBJECT
public:
    explicit SingleChatView(QWidget* parent = nullptr);
    ~SingleChatView() override;

    void bindDataForClientWithInput(application::service::DO_Repository& repository,
                                    const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                                    const SmartPtr<application::dm::User>& user);
    void bindData(application::service::DO_Repository& repository,
                  const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                  const SmartPtr<application::dm::User>& user,
                  const boost::shared_ptr<ChatCounterContainer>& container);
    void bindDateForSupporter(application::service::DO_Repository& repository,
                              const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                              const SmartPtr<application::dm::Supporter>& supporter,
                              const boost::shared_ptr<ChatCounterContainer>& container);
    // The summary's chat, without input, delimiter or lower line; the postings the summary
    // takes later are shown as they come.
    void setupForShowingFixedContent(application::service::DO_Repository& repository,
                                     const SmartPtr<application::dm::InquiryAbstractValue>& summary);
    void unbindData();

    void updateView() override;
    void onChatChanged(const SmartPtr<application::dm::Chat>& chat);
    void onInquiryChanged();
    void setupChatCounter();
    void disconnectChatCounter();
    boost::shared_ptr<ChatCounter> getChatCounter() const;
    void setupChatTimer(const SmartPtr<application::dm::Posting>& posting) override;
    // Every pending timer is stopped and ended, each exactly once.
    void stopChatTimers();
    void removeAllFromCounter() override;
    void overtakeChatInput() override;
    void copyContentToClipboard() override;
    // The escaped text with the emoticon codes as pictures.
    std::string postingText(const SmartPtr<application::dm::Posting>& posting) const override;
    void setupFontSizes();
    bool inputHasFocus() const;
    const QList<ChatTimer*>& chatTimers() const { return mChatTimers; }

Q_SIGNALS:
    void amountChanged(int anz);

public Q_SLOTS:
    void removeFromCounter(ChatTransporter* trans);
    void onChangedAmountOfMessages(int count);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private Q_SLOTS:
    // Starts the waiting timers once the record update that made them has returned.
    void startWaitingTimers();

private:
    void showPostingsTakenLater();
    bool isLookedAt() const;
    // The container's counter of the read model's chat, made and registered if there is none.
    boost::shared_ptr<ChatCounter> sharedCounterOfAssignedChat();
    // The panel's own counter while it follows the read model's chat for the user, else a new one.
    boost::shared_ptr<ChatCounter> ownCounterOfAssignedChat();
    // Makes the counter the one whose numbers the panel forwards, connected exactly once.
    void listenTo(const boost::shared_ptr<ChatCounter>& counter);

    bool mMouseInside = false;
    boost::shared_ptr<ChatCounterContainer> mChatCounterContainer;
    boost::shared_ptr<ChatCounter> mChatCounter;
    QList<ChatTimer*> mChatTimers;
    QFrame* mLowerLine = nullptr;
    bool mTimerStartPosted = false;
};
