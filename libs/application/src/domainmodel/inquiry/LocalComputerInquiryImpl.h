#pragma once
// Finds out every second, and at once on every change of the local computer, of its case list
// or of the own user, in which listed support case a local user is a customer; keeps the live
// read model of that case, renews the user's attendance while his entry is stale and sends the
// logged-on user out of the previous case when the choice moves. A lookup of the case list that
// the store timed out on, or answered with a record that could not be read, goes again by itself
// after a pause. Owner thread only.

#include "delegate/CallBack.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "service/DO_Repository.h"
#include "time/PeriodicTimer.h"
#include "time/RetryBackOff.h"

#include <deque>
#include <optional>

namespace application::dm {

class ComputerInquiries;

class LocalComputerInquiryImpl : public LocalComputerInquiry, public hx::delegate::CallBack {
public:
    static constexpr unsigned int cCheckPeriodMs = 1000;

    LocalComputerInquiryImpl() = default;
    ~LocalComputerInquiryImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    bool hasCurrentInquiry() const override;
    bool withinActiveInquiry() const override;
    SmartPtr<InquiryRdModelProjection> currentInquiry() const override;
    SmartPtr<User> myselfWithinInquiry() const override;
    void set(const SmartPtr<LocalComputer>& computer) override;
    void notifyChange() override;

    void onComputerChanged();
    void onComputerInquiriesChanged();
    void onTimer();
    void checkInquiryMembership();
    void tryRenewAttendance();
    // The local user who is a customer in the open case: the logged-on user before the
    // console user; empty otherwise.
    SmartPtr<User> mySelfWithinInquiry(const SmartPtr<Inquiry>& inquiry) const;

private:
    using ObjectList = service::DO_Repository::ObjectList;
    using MissingKeys = service::DO_Repository::MissingKeys;
    using Cases = std::deque<SmartPtr<Inquiry>>;

    // A case as one check sees it: the local user who is a customer in it and that user's
    // entry. Each case is judged once a check, since matching a user against the entries of a
    // case is the bulk of a check's work.
    struct Judged {
        SmartPtr<Inquiry> inquiry;
        SmartPtr<User> myself;
        Inquiry::Entry entry;
    };

    void onCaseListFound(const SmartPtr<ComputerInquiries>& list);
    void onCaseListLookupFailed(hx::ErrorID error);
    void retryCaseListLookup();
    void onComputerInquiriesFound(const SmartPtr<ObjectList>& found, const MissingKeys& missing);
    void removeOrphanedEntries(const Cases& found, const MissingKeys& missing);
    void selectOwnInquiry(const Cases& found);
    Judged judge(const SmartPtr<Inquiry>& inquiry, bool excluded) const;
    // mySelfWithinInquiry without the test of the system rights.
    SmartPtr<User> customerIn(const SmartPtr<Inquiry>& inquiry) const;
    // Whether the candidate takes the selected case's place: an entry that follows the console wins.
    static bool preferred(const Judged& selected, const Judged& candidate);
    void leavePreviousInquiry(const SmartPtr<Inquiry>& previous);
    void subscribeInquiry(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
    void clear();
    bool excludedBySystemRights() const;

    SmartPtr<LocalComputer> mLocalComputer;
    SmartPtr<ComputerInquiries> mComputerInquiries;
    SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
    SmartPtr<User> mMyself;
    hx::time::PeriodicTimer mTimer;
    // A lookup of the case list that the store timed out on, or whose record could not be read,
    // goes again by itself after a pause; the pause starts anew once a lookup found the list.
    // Gone at shutdown.
    std::optional<hx::time::RetryBackOff> mListRetry{std::in_place, "computer case list lookup retry"};
};

} // namespace application::dm
