#pragma once
// Every support case of a company account as read models: a live model for each case of the
// account's support-case list and an archived model for each entry of its archive. It follows
// both records, asks the repository for the models a change of either calls for, drops the
// models of cases that left, relays every change of a model it holds to its own observers and
// hands out a case's live model, restoring the case from the archive when it has none.
// Repository answers arrive through calls bound to the projection, so none reaches it after
// onShutdownBegin. A live model the store timed out on, or whose case record it sent unreadably,
// is asked for again after a pause, as the list may not change for hours. Made with both
// records by DO_Repository::createInquiriesRdModelProjection. Main thread only.
//
// The synchronisation lives in InquiriesRdModelProjection.cpp, the queries over both model
// sets in InquiriesRdModelProjectionQueries.cpp.

#include "ErrorID.h"
#include "domainmodel/inquiry/CasesNamedByRecord.h"
#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"
#include "time/RetryBackOff.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace application::dm {

class Inquiries;
class InquiriesArchive;
class Inquiry;
class InquiryArchived;
class InquiryRdModelProjection;
class Supporter;

class InquiriesRdModelProjection : public DomainObjectTraits<1>, public hx::delegate::CallBack, public DO_Shortcuts {
public:
    using Model = SmartPtr<InquiryRdModelProjection>;
    // Ordered by the identity texts byte by byte, a text before every longer one it begins.
    using Models = std::map<InquiryIdentity, Model>;
    using Identities = std::deque<Identity>;
    using ModelCallback = boost::function<void(const Model&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Done = boost::function<void()>;

    // The order of the model maps' entries, by identity.
    struct InquiryModelSorter {
        bool operator()(const Models::value_type& a, const Models::value_type& b) const { return a.first < b.first; }
    };

    InquiriesRdModelProjection();
    // Cuts every connection before the models and records go.
    ~InquiriesRdModelProjection() override;

    static std::string type() { return "InquiriesRdModelProjection"; }
    std::string getType() const override { return type(); }

    // Both before the creation completes; a later call replaces the reference and connects
    // nothing.
    void set(const SmartPtr<Inquiries>& inquiries);
    void set(const SmartPtr<InquiriesArchive>& archive);
    // Follows both records and has each announce a change, so the first synchronisation runs
    // from the queue without waiting for a real change.
    void onCreationDone() override;
    // Cuts every connection: no record change, model change or repository answer reaches the
    // projection afterwards. The maps keep what they hold.
    void onShutdownBegin() override;

    // Brings both model maps up to date with both records. Only the cases that a record
    // changed, or whose models came, went or are still missing, are looked at.
    void onInquiriesChange();
    // The differences between the records and the model maps, ascending, each identity once.
    Identities getActiveInquiriesToAdd() const;
    Identities getActiveInquiriesToRemove() const;
    Identities getArchivedInquiriesToAdd() const;
    Identities getArchivedInquiriesToRemove() const;

    // Live models: requested unless under way; an archived model of a case listed again goes.
    void addInquiryModel(const Identities& identities);
    void addInquiryModel(const InquiryIdentity& identity);
    void insertActiveRdModelProjection(const Model& model);
    // A case the server does not hold (hx_DoesNotExists, or the repository's sl_UnknownType or
    // dl_KeyRemoved) goes off the list; any other code leaves it to the next synchronisation,
    // which a time-out or an unreadable record brings by itself after the retry pause.
    void onCreationActiveModelFailure(hx::ErrorID error, const InquiryIdentity& identity);

    // Archived models, each made from the archive's entry.
    void addArchivedInquiryModel(const Identities& identities);
    void addArchivedInquiry(const SmartPtr<InquiryArchived>& entry);
    void insertArchivedRdModelProjection(const Model& model);
    void onCreationArchivedModelFailure(hx::ErrorID error, const InquiryIdentity& identity);

    // Removals; a case that left the list while it has an archived model gets a fresh one
    // made from the live case instead.
    void removeInquiryModel(const Identities& identities);
    void removeArchivedInquiryModel(const Identities& identities);
    void removeInquiryModel(const InquiryIdentity& identity);
    void removeArchivedInquiryModel(const InquiryIdentity& identity);
    void removeEntryIfNotExisting(hx::ErrorID error, const InquiryIdentity& identity);

    // Every listed or archived identity once, ascending.
    Identities getAllInquiryIdentities() const;

    // The live model of the case, handed to found on a later turn; a case without one is
    // restored from the archive first. failed hears why a restoring did not happen.
    void findOrCreateActiveInquiry(const InquiryIdentity& identity, const ModelCallback& found, const Failure& failed);
    void dearchiveInquiry(const InquiryIdentity& identity, const ModelCallback& found, const Failure& failed);
    void onInquiryRestored(const SmartPtr<Inquiry>& inquiry, const ModelCallback& found, const Failure& failed);

    // Queries over the merged view: both maps, a case with a live and an archived model seen
    // once through its live model.
    uint32_t numOfInquiriesWithSession() const;
    Models inquiryModels() const;
    std::vector<std::string> sessionIdentitiesOwnedBySupporter(const SmartPtr<Supporter>& supporter) const;
    std::vector<std::string> sessionIdentitiesOwnedBySupporterInstance(const SmartPtr<Supporter>& supporter) const;
    std::vector<std::string> sessionIdentitiesParticipatedBySupporter(const SmartPtr<Supporter>& supporter) const;
    uint32_t numOfSessionsBySupporter(const SmartPtr<Supporter>& supporter) const;
    Models inquiryModelsFromOfThisSupporter(const SmartPtr<Supporter>& supporter) const;
    Models inquiryModelsWithSessionParticipatedBySupporter(const SmartPtr<Supporter>& supporter) const;
    Models inquiryModelsExceptOfThisSupporter(const SmartPtr<Supporter>& supporter) const;
    // Lookups: has counts live models only; inquiryModelByIdentity falls back to the archived
    // one; inquiryModelBySessionIdentity searches the live models in identity order.
    bool has(const InquiryIdentity& identity) const;
    Model inquiryModelByIdentity(const InquiryIdentity& identity) const;
    Model inquiryModelBySessionIdentity(const SessionIdentity& session) const;
    uint32_t numOfActiveInquiryModels() const;
    bool isConnectedToServer() const;
    // Ends the session of every listed case whose assigned supporter has this supporter's
    // identity; one verdict once every case has answered (the first error), always on a later
    // turn.
    void closeAllSessionsOfSupporter(const SmartPtr<Supporter>& supporter, const Done& success,
                                     const Failure& failure);

    // For tests and views: the model maps as they stand.
    const Models& activeModels() const { return mActiveModels; }
    const Models& archivedModels() const { return mArchivedModels; }
    const Models& activeModelsInCreation() const { return mActiveModelsInCreation; }
    const Models& archivedModelsInCreation() const { return mArchivedModelsInCreation; }

private:
    // A change of either record synchronises and looks up every missing model itself.
    void onRecordChange();
    void retryCreations();
    // Stores a creation's answer while its mark stands, and relays the model's changes.
    void takeAnswer(const Model& model, Models& held, Models& inCreation);
    // Connects the model's change to the projection's and lets it announce once.
    void relayChangesOf(const Model& model);
    // A fresh archived model for a case that left the list, made from the live case.
    void requestArchiveEntry(const InquiryIdentity& identity, const SmartPtr<Inquiry>& inquiry);
    void onArchiveEntryFailure(hx::ErrorID error, const InquiryIdentity& identity, const SmartPtr<Inquiry>& inquiry);
    // The entries that failed, made again at a synchronisation while the case is still only
    // archived.
    void retryArchiveEntries();
    // The cases each record names, caught up with the record's changes; the cases that came
    // or went join the unsettled ones.
    const CasesNamedByRecord::Cases& listedCases() const;
    const CasesNamedByRecord::Cases& archivedCases() const;
    // Whether the list names the case as it stands now.
    bool isListed(const InquiryIdentity& identity) const;
    // The differences among the unsettled cases alone, computed as the four steps of a
    // synchronisation begin.
    Identities activeToAdd(const Identities& among) const;
    Identities activeToRemove(const Identities& among) const;
    Identities archivedToAdd(const Identities& among) const;
    Identities archivedToRemove(const Identities& among) const;
    // A case whose models may no longer match the records: looked at by the next
    // synchronisation, which lets it go once they match.
    void unsettle(const Identity& identity) { mUnsettled.insert(identity); }
    bool isSettled(const Identity& identity) const;
    // The models of both maps that pass the test, in identity order.
    template <class Test> Models selected(Test test) const;
    void endConnections();

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mInquiriesArchive;
    Models mActiveModels;
    Models mActiveModelsInCreation;
    Models mArchivedModels;
    Models mArchivedModelsInCreation;
    // The live cases whose archive entry could not be made.
    std::map<InquiryIdentity, SmartPtr<Inquiry>> mArchiveEntriesToRetry;
    mutable CasesNamedByRecord mListed;
    mutable CasesNamedByRecord mArchived;
    // Every case outside this set has a live model exactly when the list names it and an
    // archived model exactly when the archive does.
    mutable std::set<Identity> mUnsettled;
    // The synchronisation after a live model's creation failed in a way the store may answer
    // differently a moment later; the pause starts anew once a model arrives or a record changes.
    hx::time::RetryBackOff mCreationRetry{"case list model retry"};
};

} // namespace application::dm
