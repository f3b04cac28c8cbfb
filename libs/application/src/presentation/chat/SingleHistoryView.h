#pragma once
// The history panel of a support case: the case's second chat, read-only, with no unread
// handling. Bound to the live read model of a case, or showing the history of a finished
// case's summary. Main thread only.

#include "presentation/chat/ChatBase.h"

class SingleHistoryView : public ChatBase {
    Q_OBJECT
public:
    explicit SingleHistoryView(QWidget* parent = nullptr);
    ~SingleHistoryView() override;

    void bindDate(application::service::DO_Repository& repository,
                  const SmartPtr<application::dm::InquiryRdModelProjection>& model,
                  const SmartPtr<application::dm::User>& user);
    void setupForShowingFixedContent(application::service::DO_Repository& repository,
                                     const SmartPtr<application::dm::InquiryAbstractValue>& summary);
    void unbindData();

    void updateView() override;
    void onHistoryChanged(const SmartPtr<application::dm::Chat>& chat);
    void copyContentToClipboard() override;
    void setupChatTimer(const SmartPtr<application::dm::Posting>&) override {}
    void removeAllFromCounter() override {}
    void overtakeChatInput() override {}
};
