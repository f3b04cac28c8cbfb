#include "domainmodel/InquiriesRdModelProjection.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/Inquiries.h"
#include "domainmodel/InquiriesArchive.h"
#include "domainmodel/InquiriesDearchiveService.h"
#include "domainmodel/Inquiry.h"
#include "domainmodel/InquiryArchived.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace application::dm {

using service::threadAffineCall;
using Identities = InquiriesRdModelProjection::Identities;
using Models = InquiriesRdModelProjection::Models;

namespace {

// Ascending, each once. The records give their identities in key order, which is identity
// order; only a damaged record, naming cases under keys of other cases, needs the sort.
Identities ordered(Identities identities)
{
    if (!std::is_sorted(identities.begin(), identities.end()))
        std::sort(identities.begin(), identities.end());
    identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
    return identities;
}

// The answers of a look-up whose record the store does not hold: the repository's own
// (no record to make an object of, or its key removed) and the peers' "does not exist".
bool isGoneFromServer(hx::ErrorID error)
{
    return error == hx::hx_DoesNotExists || error == hx::sl_UnknownType || error == hx::dl_KeyRemoved;
}

// The wanted identities that are no key of the models; both ascending, so one walk.
Identities missingFrom(const Identities& wanted, const Models& models)
{
    Identities missing;
    auto model = models.begin();
    for (const Identity& identity : wanted) {
        while (model != models.end() && model->first < identity)
            ++model;
        if (model == models.end() || identity < model->first)
            missing.push_back(identity);
    }
    return missing;
}

// The keys of the models that are not wanted.
Identities unwantedIn(const Models& models, const Identities& wanted)
{
    Identities unwanted;
    auto at = wanted.begin();
    for (const auto& entry : models) {
        while (at != wanted.end() && *at < entry.first)
            ++at;
        if (at == wanted.end() || entry.first < *at)
            unwanted.push_back(entry.first);
    }
    return unwanted;
}

} // namespace

InquiriesRdModelProjection::InquiriesRdModelProjection() = default;

InquiriesRdModelProjection::~InquiriesRdModelProjection()
{
    endConnections();
}

void InquiriesRdModelProjection::set(const SmartPtr<Inquiries>& inquiries)
{
    mInquiries = inquiries;
    mListed = {};
}

void InquiriesRdModelProjection::set(const SmartPtr<InquiriesArchive>& archive)
{
    mInquiriesArchive = archive;
    mArchived = {};
}

void InquiriesRdModelProjection::onCreationDone()
{
    const auto here = hx::threading::currentThreadInfo();
    mInquiries->getChangeEvent().connect(this, &InquiriesRdModelProjection::onInquiriesChange, here);
    mInquiries->notifyChange();
    mInquiriesArchive->getChangeEvent().connect(this, &InquiriesRdModelProjection::onInquiriesChange, here);
    mInquiriesArchive->notifyChange();
    DomainObject::onCreationDone();
}

void InquiriesRdModelProjection::onShutdownBegin()
{
    endConnections();
}

void InquiriesRdModelProjection::endConnections()
{
    disconnect_all();
    DomainObject::onShutdownBegin();
}

void InquiriesRdModelProjection::onInquiriesChange()
{
    addInquiryModel(getActiveInquiriesToAdd());
    addArchivedInquiryModel(getArchivedInquiriesToAdd());
    removeInquiryModel(getActiveInquiriesToRemove());
    removeArchivedInquiryModel(getArchivedInquiriesToRemove());
    retryArchiveEntries();
}

const Identities& InquiriesRdModelProjection::listedIdentities() const
{
    if (mListed.record != mInquiries.get() || mListed.revision != mInquiries->valuesRevision()) {
        mListed = {mInquiries.get(), mInquiries->valuesRevision(), ordered(mInquiries->inquiryTreatments())};
    }
    return mListed.identities;
}

const Identities& InquiriesRdModelProjection::archivedIdentities() const
{
    if (mArchived.record != mInquiriesArchive.get() || mArchived.revision != mInquiriesArchive->valuesRevision()) {
        mArchived = {mInquiriesArchive.get(), mInquiriesArchive->valuesRevision(),
                     ordered(mInquiriesArchive->inquiryIdentities())};
    }
    return mArchived.identities;
}

Identities InquiriesRdModelProjection::getActiveInquiriesToAdd() const
{
    return missingFrom(listedIdentities(), mActiveModels);
}

Identities InquiriesRdModelProjection::getActiveInquiriesToRemove() const
{
    return unwantedIn(mActiveModels, listedIdentities());
}

Identities InquiriesRdModelProjection::getArchivedInquiriesToAdd() const
{
    return missingFrom(archivedIdentities(), mArchivedModels);
}

Identities InquiriesRdModelProjection::getArchivedInquiriesToRemove() const
{
    return unwantedIn(mArchivedModels, archivedIdentities());
}

void InquiriesRdModelProjection::addInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities) {
        // The case is live again: its archived model would only be in the way.
        mArchivedModels.erase(identity);
        mArchivedModelsInCreation.erase(identity);
        addInquiryModel(InquiryIdentity(identity));
    }
}

void InquiriesRdModelProjection::addInquiryModel(const InquiryIdentity& identity)
{
    if (!mActiveModelsInCreation.emplace(identity, Model()).second)
        return;
    const auto failed = threadAffineCall(this, &InquiriesRdModelProjection::onCreationActiveModelFailure);
    objectRepository()->createInquiryRdModelProjection(
        identity,
        service::DO_Repository::typed(threadAffineCall(this, &InquiriesRdModelProjection::insertActiveRdModelProjection)),
        [failed, identity](hx::ErrorID error) { failed(error, identity); });
}

void InquiriesRdModelProjection::insertActiveRdModelProjection(const Model& model)
{
    takeAnswer(model, mActiveModels, mActiveModelsInCreation);
}

// A model already held for the identity stays; the answer is relayed all the same.
void InquiriesRdModelProjection::takeAnswer(const Model& model, Models& held, Models& inCreation)
{
    if (!model)
        return;
    const InquiryIdentity identity(model->identity());
    // A removal cleared the mark while the model was made: the answer is out of date.
    if (!inCreation.count(identity))
        return;
    held.emplace(identity, model);
    inCreation.erase(identity);
    relayChangesOf(model);
}

void InquiriesRdModelProjection::onCreationActiveModelFailure(hx::ErrorID error, const InquiryIdentity& identity)
{
    // The case is gone from the server, so the list should not name it any longer; its change
    // brings the next synchronisation.
    if (isGoneFromServer(error))
        mInquiries->eraseFromList(identity);
    mActiveModelsInCreation.erase(identity);
}

void InquiriesRdModelProjection::addArchivedInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities)
        // An entry that does not read gets no model.
        if (const SmartPtr<InquiryArchived> entry = mInquiriesArchive->archivedInquiry(InquiryIdentity(identity)))
            addArchivedInquiry(entry);
}

void InquiriesRdModelProjection::addArchivedInquiry(const SmartPtr<InquiryArchived>& entry)
{
    const InquiryIdentity identity(entry->inquiryIdentity());
    if (!mArchivedModelsInCreation.emplace(identity, Model()).second)
        return;
    const auto failed = threadAffineCall(this, &InquiriesRdModelProjection::onCreationArchivedModelFailure);
    objectRepository()->createInquiryRdModelProjection(
        entry,
        service::DO_Repository::typed(
            threadAffineCall(this, &InquiriesRdModelProjection::insertArchivedRdModelProjection)),
        [failed, identity](hx::ErrorID error) { failed(error, identity); });
}

void InquiriesRdModelProjection::insertArchivedRdModelProjection(const Model& model)
{
    takeAnswer(model, mArchivedModels, mArchivedModelsInCreation);
}

void InquiriesRdModelProjection::onCreationArchivedModelFailure(hx::ErrorID, const InquiryIdentity& identity)
{
    mArchivedModelsInCreation.erase(identity);
}

void InquiriesRdModelProjection::relayChangesOf(const Model& model)
{
    model->getChangeEvent().connect(this, &InquiriesRdModelProjection::notifyChange,
                                    hx::threading::currentThreadInfo());
    model->notifyChange();
}

void InquiriesRdModelProjection::removeInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities) {
        if (!mArchivedModels.count(identity)) {
            removeInquiryModel(InquiryIdentity(identity));
            continue;
        }
        // Archived meanwhile: the archived model is renewed from the live case, and observers
        // hear of both once it arrives.
        mActiveModelsInCreation.erase(identity);
        const auto live = mActiveModels.find(identity);
        if (live == mActiveModels.end())
            continue;
        const SmartPtr<Inquiry> inquiry = live->second->inquiry();
        mActiveModels.erase(live);
        if (inquiry)
            requestArchiveEntry(identity, inquiry);
        else
            notifyChange();
    }
}

void InquiriesRdModelProjection::requestArchiveEntry(const InquiryIdentity& identity, const SmartPtr<Inquiry>& inquiry)
{
    const auto failed = threadAffineCall(this, &InquiriesRdModelProjection::onArchiveEntryFailure);
    InquiryArchived::create(threadAffineCall(this, &InquiriesRdModelProjection::addArchivedInquiry),
                            [failed, identity, inquiry](hx::ErrorID error) { failed(error, identity, inquiry); },
                            objectRepository(), inquiry);
}

// Without an entry no new archived model would come, and observers would never hear that the
// live model went; so they hear it now, and the entry is asked for again.
void InquiriesRdModelProjection::onArchiveEntryFailure(hx::ErrorID, const InquiryIdentity& identity,
                                                       const SmartPtr<Inquiry>& inquiry)
{
    mArchiveEntriesToRetry[identity] = inquiry;
    notifyChange();
}

void InquiriesRdModelProjection::retryArchiveEntries()
{
    for (const auto& [identity, inquiry] : std::exchange(mArchiveEntriesToRetry, {}))
        if (!mActiveModels.count(identity) && mArchivedModels.count(identity))
            requestArchiveEntry(identity, inquiry);
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities) {
        if (!mActiveModels.count(identity)) {
            removeArchivedInquiryModel(InquiryIdentity(identity));
            continue;
        }
        // Restored meanwhile: a new live model announces the change when it arrives.
        mArchivedModels.erase(identity);
        mArchivedModelsInCreation.erase(identity);
        addInquiryModel(InquiryIdentity(identity));
    }
}

void InquiriesRdModelProjection::removeInquiryModel(const InquiryIdentity& identity)
{
    mActiveModels.erase(identity);
    mActiveModelsInCreation.erase(identity);
    notifyChange();
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(const InquiryIdentity& identity)
{
    mArchivedModels.erase(identity);
    mArchivedModelsInCreation.erase(identity);
    notifyChange();
}

void InquiriesRdModelProjection::removeEntryIfNotExisting(hx::ErrorID error, const InquiryIdentity& identity)
{
    if (isGoneFromServer(error))
        mInquiries->eraseFromList(identity);
}

Identities InquiriesRdModelProjection::getAllInquiryIdentities() const
{
    const Identities& listed = listedIdentities();
    const Identities& archived = archivedIdentities();
    Identities all;
    // An identity in both is taken once, from the list.
    std::set_union(listed.begin(), listed.end(), archived.begin(), archived.end(), std::back_inserter(all));
    return all;
}

void InquiriesRdModelProjection::findOrCreateActiveInquiry(const InquiryIdentity& identity, const ModelCallback& found,
                                                           const Failure& failed)
{
    const auto live = mActiveModels.find(identity);
    if (live == mActiveModels.end())
        return dearchiveInquiry(identity, found, failed);
    const Model model = live->second;
    hx::threading::post2current(hx::delegate::makeFunctorBox([found, model] {
        if (!found.empty())
            found(model);
    }));
}

void InquiriesRdModelProjection::dearchiveInquiry(const InquiryIdentity& identity, const ModelCallback& found,
                                                  const Failure& failed)
{
    // The caller may want only one of the answers.
    const ModelCallback answerFound = [found](const Model& model) {
        if (!found.empty())
            found(model);
    };
    const Failure answerFailure = [failed](hx::ErrorID error) {
        if (!failed.empty())
            failed(error);
    };
    const SmartPtr<InquiriesDearchiveService> dearchiver =
        objectRepository()->createLocal_w_Name<InquiriesDearchiveService>("Dearchiver~for~" + identity, mInquiries,
                                                                          mInquiriesArchive);
    if (!dearchiver) {
        hx::FullLog(hx::LogWarning) << "no service restores archived support cases in this program";
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([answerFailure] { answerFailure(hx::melko_NotImplemented); }));
        return;
    }
    const auto restored = threadAffineCall(this, &InquiriesRdModelProjection::onInquiryRestored);
    dearchiver->startDearchiving(
        identity,
        [restored, answerFound, answerFailure](const SmartPtr<DomainObject>& inquiry) {
            restored(SmartPtr<Inquiry>(dynamic_cast<Inquiry*>(inquiry.get())), answerFound, answerFailure);
        },
        answerFailure);
}

// The projection keeps no model of its own here: the restored case enters the list, and the
// synchronisation makes the projection's live model separately.
void InquiriesRdModelProjection::onInquiryRestored(const SmartPtr<Inquiry>& inquiry, const ModelCallback& found,
                                                   const Failure& failed)
{
    if (!inquiry)
        return failed(hx::sl_WrongType);
    objectRepository()->createInquiryRdModelProjection(inquiry, service::DO_Repository::typed(found), failed);
}

} // namespace application::dm
