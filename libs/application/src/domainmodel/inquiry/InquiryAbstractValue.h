#pragma once
// The summary of a support case shown to the customer when his part in it ends: who took part,
// how to reach the supporter and the company, the company's colours and end splash screen, the
// chat and history postings, the counted session time, and why and when the case was created
// and its last session ended. A self-contained value of copies: it outlives the case's objects,
// waits in the configuration as JSON text until the customer confirms it and is copied to the
// clipboard. Filled on the thread that makes it; afterwards only the postings that still reach
// the case's chat are added there, while the summary follows that chat.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace sl {
class Message;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Chat;
class ChatPostingsFollower;
class CompanyAccount;
class InquiryRdModelProjection;
class Taxameter;

class InquiryAbstractValue : public DomainObjectTraits<1>, public DO_Shortcuts, public hx::delegate::CallBack {
public:
    using Done = boost::function<void(const SmartPtr<InquiryAbstractValue>&)>;

    InquiryAbstractValue();
    ~InquiryAbstractValue() override;

    static std::string type() { return "InquiryAbstractValue"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.5"; }

    // A new summary of the read model's case, handed to done (which must not be empty) exactly
    // once and never inside this call: after the session's time meter and the company account
    // have been looked up. A failed lookup leaves its fields as they were. The summary follows
    // the case's chat from its making on.
    static void createFrom(const Done& done, service::DO_Repository* repository,
                           const SmartPtr<InquiryRdModelProjection>& readModel);
    // A new summary read from its stored text; a text that holds no such record gives a
    // summary with every field at its construction value, marked unreadable.
    static SmartPtr<InquiryAbstractValue> createFromJson(const std::string& text);
    // The stored text: the record as a compact positional JSON array.
    std::string asJsonString() const;

    // The record "InquiryAbstractValue": the version, then the fields (not in declaration
    // order); the two times as the message's own date-time item, so to the second.
    void serialize(sl::Message& message) const;
    // Items a version added are read from records of that version on, or of the any-version
    // "*"; what an older record lacks keeps its value. Throws when the record does not read.
    void deserialize(sl::Message& message);

    // Hands the summary to done; a failed lookup does not keep it back.
    static void onCreationDone(hx::ErrorID error, const Done& done, const SmartPtr<InquiryAbstractValue>& summary);
    void setElapsedSeconds(const SmartPtr<Taxameter>& meter);
    void setCompanyProperties(const SmartPtr<CompanyAccount>& account);

    // The postings that reach the chat from now on go into chatRecord (a key it holds keeps its
    // posting), and each change that added some is announced on the summary's change event: a
    // case ends while the other side's last postings are still on their way. Replaces the chat
    // followed before; a null chat ends the following.
    void followChat(const SmartPtr<Chat>& chat);
    // Lets the chat go; the summary keeps what it took.
    void stopFollowingChat();

    std::string clientDisplayName;
    std::string supporterDisplayName;
    std::string supporterEmail;
    std::string supporterPhone;
    std::string supporterAvatarId;
    std::string companyEmail;
    std::string companyName;
    std::string companyId;
    std::string guestModulColor;
    std::string guestModulTextColor;
    SplashScreenUrlValue endSplashScreen;
    ChatRecord chatRecord;
    ChatRecord historyRecord;
    uint32_t elapsedSeconds = 0;
    bool supporterPropertiesSet = false;
    bool companyPropertiesSet = false;
    ReasonOfInquiryCreation reasonOfCreation = Unknown_Reason;
    DateTime creationTime;
    DateTime lastSessionEndTime;
    // Not part of the record: createFromJson found no readable record in its text, so the
    // summary holds nothing of a case.
    bool unreadable = false;

private:
    void takePostings(const ChatRecord& arrived);

    std::unique_ptr<ChatPostingsFollower> mChatFollower;
};

} // namespace application::dm
