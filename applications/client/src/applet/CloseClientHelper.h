#pragma once
// What closing the customer module means while this computer belongs to a support case: asks
// the customer with the fitting confirmation (leaving a running session, with or without
// active file transfers, closing an own request), leaves the case, closes it where that is the
// customer's to do, and only when those requests have answered posts CLOSE_VIEW_EVENT, on which
// the applet's current state decides what follows. Never quits and never changes a view. Every
// dialog and request answer is bound to the helper: once it is gone its open question closes and
// a late answer does nothing. Main thread.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"
#include "startup/Applet/EventBusEndpoint.h"

#include <QPointer>

#include <string>

class QUVbasicDialog;
class QWidget;

namespace application::dm {
class Inquiries;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class CloseClientHelper : public application::DM_AccessTools,
                          public application::EventBusEndpoint,
                          public hx::smart_ptr::Obj {
public:
    static constexpr uint32_t cHistory = 20;

    CloseClientHelper(QWidget* parent, application::service::DO_Repository& objects, application::EventBus& bus, const SmartPtr<application::dm::LoggedOnUser>& user,
                      const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
    ~CloseClientHelper() override;

    // Decides afresh from the read model and returns at once; the answers come later. Does
    // nothing while its question is open or its leave has not answered.
    void startClosing();

    bool isInRemoteAccess() const;
    bool hasActiveFileTransfers() const;
    bool isOwnSupportCase() const;
    bool startedForRemoteHost() const;
    // From "Ja" (or a close that needs no question) on: the case changes before the leave has
    // answered, and only CLOSE_VIEW_EVENT says what follows.
    bool isClosing() const { return mClosing; }
    // Whether it closes the case of that identity, the one it was made for.
    bool closesCase(const std::string& identity) const;

private:
    void askForSessionLeave();
    void onRequestBoxAccepted();
    void destroyInquiry();
    void finishInquiry(const SmartPtr<application::dm::Inquiries>& list);
    void onInquiriesNotFound(hx::ErrorID error);
    void leaveInquiry(hx::ErrorID error, const std::string& identity);
    void onLeaveAnswered();
    // "Ja" of a dialog, bound to this helper.
    boost::function<void()> acceptance();

    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
    QWidget* mParent;
    QPointer<QUVbasicDialog> mQuestion;
    bool mClosing = false;
    // From "Ja" (or a close that needs no question) until the leave has answered.
    bool mLeaving = false;
};
