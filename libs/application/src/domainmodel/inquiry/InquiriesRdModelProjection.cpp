#include "domainmodel/inquiry/InquiriesRdModelProjection.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/StoreMayAnswerLater.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <utility>

namespace application::dm {

using service::threadAffineCall;
using Identities = InquiriesRdModelProjection::Identities;
using Models = InquiriesRdModelProjection::Models;

namespace {

using Cases = CasesNamedByRecord::Cases;

// The wanted cases that are no key of the models; both ascending, so one walk.
Identities missingFrom(const Cases& wanted, const Models& models)
{
    Identities missing;
    auto model = models.begin();
    for (const auto& [identity, keys] : wanted) {
        while (model != models.end() && model->first < identity)
            ++model;
        if (model == models.end() || identity < model->first)
            missing.push_back(identity);
    }
    return missing;
}

// The keys of the models that are not wanted.
Identities unwantedIn(const Models& models, const Cases& wanted)
{
    Identities unwanted;
    auto at = wanted.begin();
    for (const auto& entry : models) {
        while (at != wanted.end() && at->first < entry.first)
            ++at;
        if (at == wanted.end() || entry.first < at->first)
            unwanted.push_back(entry.first);
    }
    return unwanted;
}

// The cases among the given ones that pass the test, in their order.
template <class Test> Identities chosenAmong(const Identities& among, Test test)
{
    Identities chosen;
    for (const Identity& identity : among)
        if (test(identity))
            chosen.push_back(identity);
    return chosen;
}

} // namespace

InquiriesRdModelProjection::InquiriesRdModelProjection()
    : mListed([this](const std::string& key, const std::string& value) {
          return mInquiries->inquiryTreatmentOf(key, value);
      }),
      mArchived([](const std::string& key, const std::string&) {
          return std::optional<Identity>(InquiriesArchive::inquiryIdentityOf(key));
      })
{
}

InquiriesRdModelProjection::~InquiriesRdModelProjection()
{
    endConnections();
}

void InquiriesRdModelProjection::set(const SmartPtr<Inquiries>& inquiries)
{
    mInquiries = inquiries;
    mListed.forget();
}

void InquiriesRdModelProjection::set(const SmartPtr<InquiriesArchive>& archive)
{
    mInquiriesArchive = archive;
    mArchived.forget();
}

void InquiriesRdModelProjection::onCreationDone()
{
    const auto here = hx::threading::currentThreadInfo();
    mInquiries->getChangeEvent().connect(this, &InquiriesRdModelProjection::onRecordChange, here);
    mInquiries->notifyChange();
    mInquiriesArchive->getChangeEvent().connect(this, &InquiriesRdModelProjection::onRecordChange, here);
    mInquiriesArchive->notifyChange();
    DomainObject::onCreationDone();
}

void InquiriesRdModelProjection::onShutdownBegin()
{
    endConnections();
}

void InquiriesRdModelProjection::endConnections()
{
    mCreationRetry.stop();
    disconnect_all();
    DomainObject::onShutdownBegin();
}

void InquiriesRdModelProjection::onRecordChange()
{
    mCreationRetry.stopAndResetPause();
    onInquiriesChange();
}

// A retry that a record's change overtook has nothing to do: the change asked itself.
void InquiriesRdModelProjection::retryCreations()
{
    if (mCreationRetry.fired())
        onInquiriesChange();
}

// Every case outside the unsettled ones matches the records already, so the steps look at
// those alone and find what the full differences would.
void InquiriesRdModelProjection::onInquiriesChange()
{
    listedCases();
    archivedCases();
    const Identities among(mUnsettled.begin(), mUnsettled.end());
    addInquiryModel(activeToAdd(among));
    addArchivedInquiryModel(archivedToAdd(among));
    removeInquiryModel(activeToRemove(among));
    removeArchivedInquiryModel(archivedToRemove(among));
    for (const Identity& identity : among)
        if (isSettled(identity))
            mUnsettled.erase(identity);
    retryArchiveEntries();
}

const Cases& InquiriesRdModelProjection::listedCases() const
{
    mListed.follow(*mInquiries, &mUnsettled);
    return mListed.cases();
}

const Cases& InquiriesRdModelProjection::archivedCases() const
{
    mArchived.follow(*mInquiriesArchive, &mUnsettled);
    return mArchived.cases();
}

bool InquiriesRdModelProjection::isSettled(const Identity& identity) const
{
    return mListed.names(identity) == (mActiveModels.count(identity) != 0) &&
           mArchived.names(identity) == (mArchivedModels.count(identity) != 0);
}

Identities InquiriesRdModelProjection::activeToAdd(const Identities& among) const
{
    const Cases& listed = listedCases();
    return chosenAmong(among, [&](const Identity& identity) {
        return listed.count(identity) && !mActiveModels.count(identity);
    });
}

Identities InquiriesRdModelProjection::activeToRemove(const Identities& among) const
{
    const Cases& listed = listedCases();
    return chosenAmong(among, [&](const Identity& identity) {
        return mActiveModels.count(identity) && !listed.count(identity);
    });
}

Identities InquiriesRdModelProjection::archivedToAdd(const Identities& among) const
{
    const Cases& archived = archivedCases();
    return chosenAmong(among, [&](const Identity& identity) {
        return archived.count(identity) && !mArchivedModels.count(identity);
    });
}

Identities InquiriesRdModelProjection::archivedToRemove(const Identities& among) const
{
    const Cases& archived = archivedCases();
    return chosenAmong(among, [&](const Identity& identity) {
        return mArchivedModels.count(identity) && !archived.count(identity);
    });
}

Identities InquiriesRdModelProjection::getActiveInquiriesToAdd() const
{
    return missingFrom(listedCases(), mActiveModels);
}

Identities InquiriesRdModelProjection::getActiveInquiriesToRemove() const
{
    return unwantedIn(mActiveModels, listedCases());
}

Identities InquiriesRdModelProjection::getArchivedInquiriesToAdd() const
{
    return missingFrom(archivedCases(), mArchivedModels);
}

Identities InquiriesRdModelProjection::getArchivedInquiriesToRemove() const
{
    return unwantedIn(mArchivedModels, archivedCases());
}

void InquiriesRdModelProjection::addInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities) {
        // The case is live again: its archived model would only be in the way.
        mArchivedModels.erase(identity);
        mArchivedModelsInCreation.erase(identity);
        unsettle(identity);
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
    if (model)
        mCreationRetry.resetPause();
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
    unsettle(identity);
    relayChangesOf(model);
}

void InquiriesRdModelProjection::onCreationActiveModelFailure(hx::ErrorID error, const InquiryIdentity& identity)
{
    // The case is gone from the server, so the list should not name it any longer; its change
    // brings the next synchronisation.
    if (service::ServerDO_Repository::answersMissing(error))
        mInquiries->eraseFromList(identity);
    mActiveModelsInCreation.erase(identity);
    // The case stays unsettled, so the synchronisation asks for it again.
    if (service::storeMayAnswerLater(error))
        mCreationRetry.arm(threadAffineCall(this, &InquiriesRdModelProjection::retryCreations));
}

void InquiriesRdModelProjection::addArchivedInquiryModel(const Identities& identities)
{
    for (const Identity& identity : identities) {
        // An entry that does not read gets no model, and neither does one that another client
        // stored for another case under this key: its model would stand under the other case's
        // identity, which the archive does not name, and each synchronisation would drop it and
        // ask for it again, and for that case's live model too when it is listed.
        const SmartPtr<InquiryArchived> entry = mInquiriesArchive->archivedInquiry(InquiryIdentity(identity));
        if (entry && entry->inquiryIdentity() == identity)
            addArchivedInquiry(entry);
    }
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
        unsettle(identity);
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
        unsettle(identity);
        addInquiryModel(InquiryIdentity(identity));
    }
}

void InquiriesRdModelProjection::removeInquiryModel(const InquiryIdentity& identity)
{
    mActiveModels.erase(identity);
    mActiveModelsInCreation.erase(identity);
    unsettle(identity);
    notifyChange();
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(const InquiryIdentity& identity)
{
    mArchivedModels.erase(identity);
    mArchivedModelsInCreation.erase(identity);
    unsettle(identity);
    notifyChange();
}

void InquiriesRdModelProjection::removeEntryIfNotExisting(hx::ErrorID error, const InquiryIdentity& identity)
{
    if (service::ServerDO_Repository::answersMissing(error))
        mInquiries->eraseFromList(identity);
}

Identities InquiriesRdModelProjection::getAllInquiryIdentities() const
{
    const Cases& listed = listedCases();
    const Cases& archived = archivedCases();
    Identities all;
    // Both ascending: one walk, an identity in both taken once.
    auto l = listed.begin();
    auto a = archived.begin();
    while (l != listed.end() || a != archived.end()) {
        if (a == archived.end() || (l != listed.end() && l->first < a->first)) {
            all.push_back((l++)->first);
        } else if (l == listed.end() || a->first < l->first) {
            all.push_back((a++)->first);
        } else {
            all.push_back((l++)->first);
            ++a;
        }
    }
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
