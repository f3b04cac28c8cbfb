#pragma once
// The support-case list as the repository makes it for the type word "Inquiries". Closing and
// erasing continue on the list's thread through calls that the list cuts at its shutdown, so a
// close or erase still waiting for an answer stops there. A close whose case's session did not
// answer its finishing waits in the list, which asks again after the case's own retry pause, and
// at once on a new connection.

#include "domainmodel/inquiry/Inquiries.h"
#include "time/RetryBackOff.h"

#include <cstdint>
#include <map>
#include <memory>

namespace application::dm {

class Chat;

class InquiriesImpl : public Inquiries {
public:
    ~InquiriesImpl() override;

    void onShutdownBegin() override;

    int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) override;
    hx::ErrorID closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user) override;
    hx::ErrorID eraseInquiry(const InquiryIdentity& inquiry) override;
    void eraseFromList(const InquiryIdentity& inquiry) override;
    std::deque<Identity> inquiryTreatments() const override;
    std::optional<Identity> inquiryTreatmentOf(const std::string& key, const std::string& value) const override;
    uint32_t getInquiryID_AndRaiseIt() override;
    bool isConnectedToServer() const override;

    // Whether the key's first part, unescaped, is the type word.
    bool isOfType(const std::string& key, const std::string& typeWord) const;
    // The key under which the case is listed.
    static std::string keyOf(const Identity& inquiry);

private:
    // A close that waits for its case's session, and the user who asked for it. Each waits its
    // own pause: a case whose session keeps timing out holds back no other case's close.
    struct WaitingClose {
        SmartPtr<Inquiry> inquiry;
        SmartPtr<User> user;
        // The session the close is for, as the case linked it at the first failure or when the
        // case was closed again.
        std::string session;
        // Tells this wait's retries from those of an earlier wait of the same case.
        uint64_t number = 0;
        std::unique_ptr<hx::time::RetryBackOff> retry;
    };
    using WaitingCloses = std::map<std::string, WaitingClose>;

    void onInquiryForFinishFound(const SmartPtr<DomainObject>& found, const SmartPtr<User>& user);
    void finishSessionOf(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
    void onSessionFinished(hx::ErrorID code, const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user,
                           const std::string& session);
    static bool linksAnotherSession(const Inquiry& inquiry, const std::string& session);
    void endWaitForOldSession(const Inquiry& inquiry);
    void awaitSession(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
    void armRetry(const std::string& identity, WaitingClose& waiting);
    void retrySessionFinish(const std::string& identity, uint64_t number);
    WaitingCloses::iterator askAgain(WaitingCloses::iterator waiting);
    bool stillWaits(const std::string& identity, const WaitingClose& waiting) const;
    void followServerConnection();
    void onServerConnectionChanged();
    void noteDrop();
    void onChatFoundForClosingMessage(const SmartPtr<DomainObject>& chat, const SmartPtr<Inquiry>& inquiry,
                                      const SmartPtr<User>& user);
    void onCloseError(hx::ErrorID code, const SmartPtr<Inquiry>& inquiry);
    void destroyInquiry(const SmartPtr<DomainObject>& found);
    bool lists(const Identity& inquiry) const;
    uint32_t storedNextNumber() const;

    // By the case's identity: a second close of a waiting case joins the wait.
    WaitingCloses mClosesAwaitingSession;
    uint64_t mWaitsBegun = 0;
    bool mFollowsServerConnection = false;
    bool mServerConnected = false;
    // The number getInquiryID_AndRaiseIt handed out last; 0 before the first.
    uint32_t mLastHandedOut = 0;
};

} // namespace application::dm
