#pragma once
// The support-case factory of this module. A new case is the case record and four parts it
// owns: its chat, its history, its support notes and its description, which shares the case's
// name part. Every road finds the case list (or is handed it), draws the case's number from
// the list's counter, asks for the four parts at once, makes the case record with its
// creation values once all four have answered, and then follows its road: a session is
// started, a re-created case is filled from its archived copy; the case goes on the list last,
// so a case whose road failed is never listed. One result per request: the case, or the first
// error code that arrived. Nothing made on the way is undone, and a drawn number stays used.
//
// Destroying a case removes its session, its three chats, its record and its description at
// once, and answers once all have answered. Parts a case does not have count as removed.
//
// One factory serves one request and holds itself until it has answered, later, on the thread
// that made it. Once the repository shuts down, no callback is called.

#include "delegate/CallBack.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "service/private/InquiryFactory.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace application::dm {
class Chat;
class InquiryDescription;
class InquiryRdModelProjection;
}

namespace application::service {

class InquiryFactoryImpl : public InquiryFactory, public hx::delegate::CallBack {
public:
    ~InquiryFactoryImpl() override;

    // Follows the shutdown of the repository that made it.
    void onCreationDone() override;

    void createAndAddBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter, const Configuration& configuration,
                                            const Found& success, const Failure& failure) override;
    void createAndAddBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                             const Configuration& configuration, const Found& success,
                                             const Failure& failure) override;
    void createAndAddBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                          const Failure& failure) override;
    // The texts in this order: the customer's company, his name, his phone, the description
    // text and the title ("Supportfall" when empty). The user, when given, becomes the case's
    // first participant.
    void createByClient(const dm::CompanyAccountNameIdentity& company, const SmartPtr<dm::LoggedOnUser>& user,
                        const std::string& companyName, const std::string& name, const std::string& phone,
                        const std::string& description, const std::string& title, const Found& success,
                        const Failure& failure) override;
    // An archived copy without a case identity is refused with hx_WrongParameter.
    void createAndAddFromInquiryArchive(const SmartPtr<dm::InquiryArchived>& archived,
                                        const SmartPtr<dm::Inquiries>& inquiries, const Found& success,
                                        const Failure& failure) override;
    // The case's supporter assignment goes first, at once.
    void destroy(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure) override;

    // Abandons the running request: later answers reach nobody and no callback is called.
    void shutdown();

    // A new case identity: "Inquiry~" and a new UUID.
    static std::string createId();
    // The description's identity of the case: "InquiryDescription~" and the case's name part.
    static std::string descriptionIdentifier(const std::string& inquiryIdentity);

private:
    using Configure = boost::function<void(const SmartPtr<dm::Inquiry>&)>;
    enum class Road { Plain, WithSession, Recreated };

    void start(const Found& success, const Failure& failure, dm::ReasonOfInquiryCreation reason, Road road);
    void startSupporterRoad(const SmartPtr<dm::Supporter>& supporter, const Configuration& configuration,
                            const Found& success, const Failure& failure, dm::ReasonOfInquiryCreation reason,
                            Road road);
    void onInquiriesFound(const SmartPtr<dm::DomainObject>& found);
    // Draws the number unless one was taken over, then asks for the four parts at once.
    void internalStartCreation(const SmartPtr<dm::Inquiries>& inquiries);
    void setChat(const SmartPtr<dm::DomainObject>& found);
    void setHistory(const SmartPtr<dm::DomainObject>& found);
    void setSupportNotes(const SmartPtr<dm::DomainObject>& found);
    void setDescription(const SmartPtr<dm::DomainObject>& found);
    void onAllObjsFound();
    // Writes the creation values into the new record before anybody else sees it.
    Configure creationValues() const;
    void onInquiryMade(const SmartPtr<dm::DomainObject>& found);
    void onInquiryCreated(const SmartPtr<dm::Inquiry>& inquiry);
    void onInquiryCreatedForWithRemoteAccess(const SmartPtr<dm::Inquiry>& inquiry);
    void onInquiryRecreated(const SmartPtr<dm::Inquiry>& inquiry);
    void onInquiryReadModelRecreated(const SmartPtr<dm::DomainObject>& found);
    // Lists the case and answers it.
    void finish(const SmartPtr<dm::Inquiry>& inquiry);
    void onFailure(hx::ErrorID code);
    std::string title() const;
    // Cuts every pending answer and hands out the self-hold, which the caller keeps until it is
    // done with the factory.
    SmartPtr<InquiryFactoryImpl> release();

    std::string inquiryIdentity;
    std::optional<uint32_t> number;
    Found successCallback;
    Failure failureCallback;
    Road road = Road::Plain;
    SmartPtr<dm::Inquiries> inquiries;
    SmartPtr<InquiryFactoryImpl> self;
    SmartPtr<dm::Supporter> supporter;
    SmartPtr<dm::LoggedOnUser> loggedOnUser;
    SmartPtr<dm::Chat> chat;
    SmartPtr<dm::Chat> history;
    SmartPtr<dm::Chat> supportNotes;
    dm::CompanyAccountNameIdentity company;
    SmartPtr<dm::InquiryDescription> description;
    Configuration configuration;
    SmartPtr<dm::InquiryArchived> archived;
    dm::ReasonOfInquiryCreation reason = dm::Unknown_Reason;
    std::string clientCompanyName;
    std::string clientName;
    std::string clientPhone;
    std::string descriptionText;
    std::string givenTitle;
    // The failure side of every part request, to settle the joiner when the repository goes.
    std::vector<Failure> partFailures;
};

} // namespace application::service
