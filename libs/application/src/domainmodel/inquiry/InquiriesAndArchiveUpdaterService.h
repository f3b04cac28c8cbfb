#pragma once
// The housekeeping run of a supporter's process over the company's support-case list, one run
// per object: it archives every closed support case and takes the case off the list once,
// judged by their logon times, every workmate (every other available supporter of the
// company) holds a copy in its archive and none is still archiving it; it deletes erased cases
// and finished bare sessions without clients; it opens a new session for this supporter's own
// cases whose session is missing. A case leaves the list only after the store has acknowledged
// its archive entry, so a push that fails keeps it. A listed case or a workmate whose record the
// store did not send (it timed out, sent it unreadably, or the connection failed) is an error of
// the run, and while a workmate's logon is unknown no closed case leaves the list. Reports
// exactly one result code (the first error of the run, else 0) through the result callback
// given at its creation, and stays alive until then through its joiners. Made with its four
// references and the callback by DO_Repository::createInquiriesAndArchiveUpdaterService; needs
// the connected repository for the workmates. Main thread only.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/values/DateTime.h"
#include "service/FailedKeys.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class CompanyAccount;
class Inquiries;
class InquiriesArchive;
class Inquiry;
class InquiryArchived;
class Supporter;

class InquiriesAndArchiveUpdaterService : public DomainObjectTraits<1>,
                                          public hx::delegate::CallBack,
                                          public DO_Shortcuts {
public:
    using Self = SmartPtr<InquiriesAndArchiveUpdaterService>;
    using Result = boost::function<void(hx::ErrorID, Self)>;
    using Objects = SmartPtr<SyncDO_Callbacks::ObjectList>;
    using Joiner = SmartPtr<SyncDO_Callbacks>;
    using Case = SmartPtr<Inquiry>;

    static constexpr int64_t cCopyDelayMs = 3600000;
    static constexpr int64_t cArchivingWindowMs = 600000;

    InquiriesAndArchiveUpdaterService();
    ~InquiriesAndArchiveUpdaterService() override;

    static std::string type() { return "InquiriesAndArchiveUpdaterService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // All five before the creation completes.
    void set(const SmartPtr<Inquiries>& inquiries) { mInquiries = inquiries; }
    void set(const SmartPtr<InquiriesArchive>& archive) { mArchive = archive; }
    void set(const SmartPtr<CompanyAccount>& account) { mAccount = account; }
    void set(const SmartPtr<Supporter>& supporter) { mSupporter = supporter; }
    void set(const Result& result) { mResult = result; }
    // Starts the run: looks up the listed cases and the available supporters.
    void onCreationDone() override;
    // No answer reaches the service afterwards, and no result is reported.
    void onShutdownBegin() override;

    // Stage 2, once both look-ups have answered: archives, deletes and reopens.
    void onAllObjsFound(const Self& self);
    void onResult(hx::ErrorID code, Self self);
    void setActiveInquiries(const Objects& found);
    void setAvailableSupporter(const Objects& found);
    // The failed finds of the listed cases and of the workmates; a workmate not answered keeps
    // every closed case on the list for this run.
    void noteUnansweredCases(const service::FailedKeys& failed);
    void noteUnansweredWorkmates(const service::FailedKeys& failed);
    // The workmates' logons; one hour after the server's time and 0 without any workmate.
    DateTime earliestLogonOfWorkmates(const Objects& supporters) const;
    DateTime latestLogonOfWorkmates(const Objects& supporters) const;

    // New lists in the order of the given one.
    Objects selectArchiveableInquiries(const Objects& cases) const;
    Objects selectDeletableInquiries(const Objects& cases) const;
    Objects selectMyInquiries_wMissingSession(const Objects& cases) const;

    void archiveInquiries(Joiner& joiner, const Objects& cases);
    void archiveInquiry(Joiner& joiner, const Case& inquiry);
    // Stores the copy; the joiner's step stays open until the store has answered.
    void onArchiveCreated(const SmartPtr<InquiryArchived>& archived, const Case& inquiry, Joiner joiner);
    // The copy is on the server: the case leaves the list when the rules allow.
    void onArchiveStored(const Case& inquiry);
    void deleteInquiries(const Objects& cases);
    void eraseInquiry(const Case& inquiry);
    void reopenSession(const Objects& cases, Joiner& joiner);

    bool shouldBeArchived(const Case& inquiry) const;
    bool canBeDeleted(const Case& inquiry) const;
    bool canBeRemovedFromActiveInquiryList(const Case& inquiry) const;
    bool isClosedSupportCase(const Case& inquiry) const;
    bool isDeleted(const Case& inquiry) const;
    bool isFinishedButNoSupportCase(const Case& inquiry) const;
    bool hasActiveClients(const Case& inquiry) const;
    bool eachWorkmateHasACopyWithinItsArchive(const Case& inquiry) const;
    bool noWorkmateIsArchivingIt(const Case& inquiry) const;
    bool isReopened(const Case& inquiry) const;

    const Objects& activeInquiries() const { return mActiveInquiries; }
    const DateTime& earliestLogon() const { return mEarliestLogon; }
    const DateTime& latestLogon() const { return mLatestLogon; }

private:
    Joiner newJoiner(const boost::function<void()>& success);
    // The cases of the list for which the predicate holds, in order.
    Objects selected(const Objects& cases, bool (InquiriesAndArchiveUpdaterService::*holds)(const Case&) const) const;
    DateTime serverTime() const;
    bool isWorkmate(const SmartPtr<DomainObject>& object) const;
    // The code of the first failure that is not the store's "no such record", else 0.
    static hx::ErrorID firstUnanswered(const service::FailedKeys& failed);

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mArchive;
    SmartPtr<CompanyAccount> mAccount;
    SmartPtr<Supporter> mSupporter;
    Objects mActiveInquiries;
    DateTime mEarliestLogon;
    DateTime mLatestLogon;
    // The first failure of a find whose record exists, reported as the run's result.
    hx::ErrorID mUnanswered = hx::NoError;
    bool mWorkmatesUnknown = false;
    Result mResult;
};

} // namespace application::dm
