#pragma once
// Builds the read model of one support case for the repository facade. For a live case it
// finds the case's chats, supporter, customer, session and description at once, waits for all
// answers and then hands out the live model this process already holds for that very case
// object, or a new one that it caches. For an archived case it makes a new archived model on
// every request, without lookups and without caching.
//
// One factory serves one request and holds itself until it has answered, later, on the thread
// that made it. A customer that cannot be found leaves the model without customer; any other
// missing object fails the request with the first code that arrived, and nothing is cached.
// Once the repository shuts down, no callback is called.

#include "delegate/CallBack.h"
#include "service/private/InquiryRdModelProjectionFactory.h"

#include <string>
#include <vector>

namespace application::dm {
class Chat;
class InquiryDescription;
class LoggedOnUser;
class Session;
class Supporter;
}

namespace application::service {

class InquiryRdModelProjectionFactoryImpl : public InquiryRdModelProjectionFactory, public hx::delegate::CallBack {
public:
    ~InquiryRdModelProjectionFactoryImpl() override;

    // Follows the shutdown of the repository that made it.
    void onCreationDone() override;

    void create(const dm::InquiryIdentity& inquiry, const Found& success, const Failure& failure) override;
    void create(const SmartPtr<dm::Inquiry>& inquiry, const Found& success, const Failure& failure) override;
    void create(const SmartPtr<dm::InquiryArchived>& archived, const Found& success, const Failure& failure) override;

    // Abandons the running request: later answers reach nobody and no callback is called.
    void shutdown();

    // The live and the archived model of one case share this identity.
    static std::string projectionIdentity(const std::string& inquiryIdentity);

private:
    void start(const Found& success, const Failure& failure);
    void onInquiryFound(const SmartPtr<dm::DomainObject>& found);
    void setInquiry(const SmartPtr<dm::Inquiry>& found);
    // Starts every lookup the case asks for; the last answer ends in onAllObjsFound or onFailure.
    void fillInquiry();
    void setChat(const SmartPtr<dm::Chat>& found);
    void setHistory(const SmartPtr<dm::Chat>& found);
    void setSupportNotes(const SmartPtr<dm::Chat>& found);
    void setClient(const SmartPtr<dm::LoggedOnUser>& found);
    void setSupporter(const SmartPtr<dm::Supporter>& found);
    void setSession(const SmartPtr<dm::Session>& found);
    void setDescription(const SmartPtr<dm::InquiryDescription>& found);
    void onAllObjsFound();
    // The cached live model of this very case object, else a new one, now cached.
    SmartPtr<dm::DomainObject> liveModel();
    void onFailure(hx::ErrorID code);
    // Cuts every pending answer and hands out the self-hold, which the caller keeps until it is
    // done with the factory.
    SmartPtr<InquiryRdModelProjectionFactoryImpl> release();
    // Refuses a request that cannot start, on a later turn.
    static void refuse(const Failure& failure, hx::ErrorID code);

    Found successCallback;
    Failure failureCallback;
    SmartPtr<InquiryRdModelProjectionFactoryImpl> selfReference;
    SmartPtr<dm::Chat> chat;
    SmartPtr<dm::Chat> history;
    SmartPtr<dm::Chat> supportNotes;
    SmartPtr<dm::Inquiry> inquiry;
    SmartPtr<dm::Supporter> supporter;
    SmartPtr<dm::LoggedOnUser> client;
    SmartPtr<dm::Session> session;
    SmartPtr<dm::InquiryDescription> description;
    // The failure side of every lookup, to settle the joiner when the repository goes.
    std::vector<Failure> lookupFailures;
};

} // namespace application::service
