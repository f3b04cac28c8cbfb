#pragma once
// The support-case archive of a company account: one persistent key per archived case, named
// by the case's identity with every "~" written "{TILDE}", holding the case's record
// "InquiryArchived" as a compressed value. The record is read once when it is found (and again
// after a change of the server connection); entries other clients write later do not reach
// this copy before then. Every entry handed out is decoded anew and belongs to the caller.
// Owner thread (the main thread) only.

#include "ErrorID.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

#include <deque>
#include <string>
#include <vector>

namespace application::dm {

class InquiryArchived;

class InquiriesArchive : public NotSubscribingServerDO {
public:
    static std::string type() { return "InquiriesArchive"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    using Stored = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    // Stores the case under the key of its identity, replacing its older entry; an unchanged
    // case changes nothing (compression is deterministic).
    void syncInquiry(const SmartPtr<InquiryArchived>& archived);
    // The same, answered once, never inside the call: stored once the store has acknowledged a
    // push that carried the entry (at once, posted, when nothing of it is pending), failure
    // with the code of a push that failed or could not be sent while the entry was pending, or
    // with sl_ObjectIsFinishing when the archive shuts down first. Only after stored may the
    // live case go, for only then does the server hold its copy.
    void syncInquiry(const SmartPtr<InquiryArchived>& archived, const Stored& stored, const Failure& failure);
    void onPushAnswered(hx::ErrorID error) override;
    void removeInquiry(const InquiryIdentity& identity);
    // Null when there is no entry, or when it does not read.
    SmartPtr<InquiryArchived> archivedInquiry(const InquiryIdentity& identity) const;
    // Every entry that reads, in key order; one that does not is left out with a log line.
    std::vector<SmartPtr<InquiryArchived>> inquiryArchives() const;
    std::deque<Identity> archivedInquiryIdentities() const;
    // The identities of all keys, without decoding a value.
    std::deque<Identity> inquiryIdentities() const;
    // The identity one key of the archive names.
    static Identity inquiryIdentityOf(const std::string& key) { return Identity(unescape(key)); }

private:
    SmartPtr<InquiryArchived> decoded(const std::string& key) const;
    // Answers the waiters of keys no longer pending, or every waiter with the error.
    void answerWaiters(hx::ErrorID error);

    struct Waiter {
        std::string key;
        Stored stored;
        Failure failure;
    };
    std::vector<Waiter> mWaiters;
};

} // namespace application::dm
