// The questions the support-case list read model answers over its live and archived models,
// and the one command that acts on them. Nothing here is cached: every query that needs both
// maps merges them anew, so an answer always reflects the maps as they stand.
#include "delegate/SyncCallbacks.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"

#include <algorithm>
#include <iterator>

namespace application::dm {

using Model = InquiriesRdModelProjection::Model;
using Models = InquiriesRdModelProjection::Models;

namespace {

std::vector<std::string> sessionIdentitiesOf(const Models& models)
{
    std::vector<std::string> sessions;
    for (const auto& entry : models)
        sessions.push_back(entry.second->assignedSessionIdentity());
    return sessions;
}

} // namespace

Models InquiriesRdModelProjection::inquiryModels() const
{
    Models merged;
    // Of an identity in both maps the live entry is taken.
    std::set_union(mActiveModels.begin(), mActiveModels.end(), mArchivedModels.begin(), mArchivedModels.end(),
                   std::inserter(merged, merged.end()), InquiryModelSorter());
    return merged;
}

template <class Test> Models InquiriesRdModelProjection::selected(Test test) const
{
    Models chosen;
    for (const auto& entry : inquiryModels())
        if (entry.second->isValid() && test(*entry.second))
            chosen.emplace_hint(chosen.end(), entry);
    return chosen;
}

uint32_t InquiriesRdModelProjection::numOfInquiriesWithSession() const
{
    return static_cast<uint32_t>(
        selected([](const InquiryRdModelProjection& model) { return model.isWithActiveRemoteAccess(); }).size());
}

std::vector<std::string>
InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporter(const SmartPtr<Supporter>& supporter) const
{
    return sessionIdentitiesOf(selected([&](const InquiryRdModelProjection& model) {
        return model.isReservedSupporter(supporter) && model.hasAssignedSession();
    }));
}

std::vector<std::string>
InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporterInstance(const SmartPtr<Supporter>& supporter) const
{
    return sessionIdentitiesOf(selected([&](const InquiryRdModelProjection& model) {
        return model.isAssignedSupporterIdentity(supporter) && model.hasAssignedSession();
    }));
}

std::vector<std::string>
InquiriesRdModelProjection::sessionIdentitiesParticipatedBySupporter(const SmartPtr<Supporter>& supporter) const
{
    const SmartPtr<User> user(supporter);
    return sessionIdentitiesOf(selected([&](const InquiryRdModelProjection& model) {
        if (!model.hasAssignedSession() || model.isAssignedSupporter(supporter))
            return false;
        const SmartPtr<Session> session = model.assignedSession();
        return session && session->isSessionParticipant(user);
    }));
}

uint32_t InquiriesRdModelProjection::numOfSessionsBySupporter(const SmartPtr<Supporter>& supporter) const
{
    return static_cast<uint32_t>(sessionIdentitiesOwnedBySupporter(supporter).size());
}

Models InquiriesRdModelProjection::inquiryModelsFromOfThisSupporter(const SmartPtr<Supporter>& supporter) const
{
    return selected([&](const InquiryRdModelProjection& model) { return model.isReservedSupporter(supporter); });
}

Models InquiriesRdModelProjection::inquiryModelsWithSessionParticipatedBySupporter(
    const SmartPtr<Supporter>& supporter) const
{
    const SmartPtr<User> user(supporter);
    return selected([&](const InquiryRdModelProjection& model) {
        if (!model.hasAssignedSession())
            return false;
        if (model.isAssignedSupporter(supporter))
            return true;
        const SmartPtr<Inquiry> inquiry = model.inquiry();
        return inquiry && inquiry->isClientOfInquiry(user);
    });
}

Models InquiriesRdModelProjection::inquiryModelsExceptOfThisSupporter(const SmartPtr<Supporter>& supporter) const
{
    return selected([&](const InquiryRdModelProjection& model) { return !model.isAssignedSupporter(supporter); });
}

bool InquiriesRdModelProjection::has(const InquiryIdentity& identity) const
{
    return mActiveModels.count(identity) != 0;
}

Model InquiriesRdModelProjection::inquiryModelByIdentity(const InquiryIdentity& identity) const
{
    if (const auto live = mActiveModels.find(identity); live != mActiveModels.end())
        return live->second;
    if (const auto archived = mArchivedModels.find(identity); archived != mArchivedModels.end())
        return archived->second;
    return Model();
}

Model InquiriesRdModelProjection::inquiryModelBySessionIdentity(const SessionIdentity& session) const
{
    for (const auto& entry : mActiveModels)
        if (entry.second->assignedSessionIdentity() == session)
            return entry.second;
    return Model();
}

uint32_t InquiriesRdModelProjection::numOfActiveInquiryModels() const
{
    return static_cast<uint32_t>(mActiveModels.size());
}

bool InquiriesRdModelProjection::isConnectedToServer() const
{
    return mInquiries && mInquiries->isConnectedToServer();
}

// Each session is ended through the live model that selected it, never looked up again by its
// identity: another case's record may name the same session (any program of the company can
// write a case record), and that case is not the supporter's. A case that has just left the
// list keeps its model until the next synchronisation; it is not the list's any more either.
void InquiriesRdModelProjection::closeAllSessionsOfSupporter(const SmartPtr<Supporter>& supporter, const Done& success,
                                                             const Failure& failure)
{
    std::vector<Model> running;
    for (const auto& [identity, model] : mActiveModels)
        if (model->isValid() && model->isAssignedSupporterIdentity(supporter) && model->hasAssignedSession() &&
            isListed(identity))
            running.push_back(model);
    // Holds itself until it has answered.
    const SmartPtr<hx::delegate::SyncCallbacks> joiner(new hx::delegate::SyncCallbacks(success, failure));
    for (const Model& model : running) {
        const SmartPtr<Session> session = model->assignedSession();
        const SmartPtr<Inquiry> inquiry = model->inquiry();
        if (!session || !inquiry)
            continue;
        session->ignoreRemainingComments();
        inquiry->finishSession(joiner->bindSuccess(), joiner->bindError());
    }
    joiner->triggerUpdate();
}

bool InquiriesRdModelProjection::isListed(const InquiryIdentity& identity) const
{
    if (!mInquiries)
        return false;
    return listedCases().count(Identity(identity)) != 0;
}

} // namespace application::dm
