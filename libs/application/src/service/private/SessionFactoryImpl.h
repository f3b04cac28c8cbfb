#pragma once
// The session factory of this module: makes a session with everything it needs (the session
// chat, the session name on the server, the billing-time meter and the log-event writer) and
// tears it all down again. One factory serves one request.
//
// A creation asks for its five parts at once and waits for every answer before it reports
// once: the session, or the first error that arrived (nothing made so far is undone). A session
// number already held on the server under another lock code is given up for a new random
// number and lock code, as often as that happens. Session numbers carry the module's major
// version in the parity of their last five digits; lock codes are drawn from the operating
// system's random source. Main thread only: every step runs on the thread that delivers the
// repository's answer, and no answer reaches the factory once its repository shuts down.

#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "service/private/SessionFactory.h"

namespace application::dm {
class Chat;
class CompanyAccount;
class SessionName;
} // namespace application::dm

namespace application::service {

class SessionFactoryImpl : public SessionFactory, public hx::delegate::CallBack {
public:
    ~SessionFactoryImpl() override;

    // Follows the shutdown of the repository that made it.
    void onCreationDone() override;

    void createSession(const SmartPtr<dm::Inquiry>& inquiry,
                       const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                       const SmartPtr<dm::Supporter>& supporter, const Found& success, const Failure& failure) override;
    void createSessionWithName(const SmartPtr<dm::Inquiry>& inquiry,
                               const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                               const dm::SessionNameIdentity& name, const std::string& lockCode,
                               const dm::ChatIdentity& chat, const dm::DateTime& created,
                               const SmartPtr<dm::Supporter>& supporter, const Found& success,
                               const Failure& failure) override;
    // Shuts the session down, then removes its meter, the session, its chat and its name, in
    // this order, and answers once all four have answered. A session that another process
    // created is not this process's to destroy: refused with sl_WrongState.
    void destroy(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure) override;

    // Eight random digits with the major version in the parity of the last five.
    static std::string createVersionEncodedSessionId(unsigned int majorVersion);
    // Eight characters of digits "0" to "8" and letters "a" to "y".
    static std::string createLockCode();

    // Numbers tried before a creation gives up on a server that holds every one it is offered.
    static constexpr int cMaxNameAttempts = 10;

private:
    using NameCreated = boost::function<void(const SmartPtr<dm::DomainObject>&)>;

    void start(const SmartPtr<dm::Inquiry>& inquiry, const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
               const SmartPtr<dm::Supporter>& supporter, const Found& success, const Failure& failure);
    // The five requests; the session chat and the session name come from the caller's form.
    template <class ChatRequest, class NameRequest>
    void requestAll(const ChatRequest& requestSessionChat, const NameRequest& requestSessionName);
    void logProgress(const char* step) const;

    void onInquiryChatFound(const SmartPtr<dm::DomainObject>& chat);
    void onNotesChatFound(const SmartPtr<dm::DomainObject>& chat);
    void onSessionChatCreated(const SmartPtr<dm::DomainObject>& chat);
    void setCompanyAccount(const SmartPtr<dm::CompanyAccount>& account);
    void onSessionOnServerCreated(const SmartPtr<dm::DomainObject>& name);
    void onAllObjsFound();
    void onFailure(hx::ErrorID error);

    void findAndCreateFreeSessionName(const NameCreated& success, const Failure& failure);
    void findAndCreateFreeSessionName(const NameCreated& success, const Failure& failure,
                                      const dm::SessionNameIdentity& name, const std::string& lockCode);
    void createSessionNameOnServer(const dm::Identity& name, const NameCreated& success, const Failure& failure);
    void onSessionNameCreationError(hx::ErrorID error, const NameCreated& success, const Failure& failure);
    void createAndSafeSessionNameLockCode();
    std::string createVersionEncodedSessionId() const;
    dm::SplashScreenUrlValue guestEndSplashScreen() const;
    // Cuts every pending answer and lets the factory go once the caller's hold ends.
    void release();
    // The member as a callback that reaches nobody once the factory has cut its connections.
    template <class... A> boost::function<void(A...)> slot(void (SessionFactoryImpl::*member)(A...))
    {
        hx::delegate::signal<void(A...)> target;
        target.connect(this, member);
        return [target](A... args) { target(args...); };
    }

    SmartPtr<SessionFactoryImpl> self;
    SmartPtr<dm::Supporter> supporter;
    SmartPtr<dm::Chat> sessionChat;
    SmartPtr<dm::Chat> historyChat;
    SmartPtr<dm::Chat> notesChat;
    SmartPtr<dm::CompanyAccount> companyAccount;
    SmartPtr<dm::Inquiry> inquiry;
    SmartPtr<dm::SessionName> sessionName;
    SmartPtr<dm::RemoteAccessConfigurationValue> configuration;
    Found successCallback;
    Failure failureCallback;
    hx::ErrorID error = hx::ErrorID(0);
    std::string lockCode;
    int nameAttempts = 0;
    dm::DateTime creationTime;
};

} // namespace application::service
