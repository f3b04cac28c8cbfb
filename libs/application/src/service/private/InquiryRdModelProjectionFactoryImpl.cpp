#include "service/private/InquiryRdModelProjectionFactoryImpl.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <utility>

namespace application::service {

InquiryRdModelProjectionFactoryImpl::~InquiryRdModelProjectionFactoryImpl()
{
    disconnect_all();
}

void InquiryRdModelProjectionFactoryImpl::onCreationDone()
{
    InquiryRdModelProjectionFactory::onCreationDone();
    if (objectRepository())
        objectRepository()->shutdownEvent.connect(this, &InquiryRdModelProjectionFactoryImpl::shutdown,
                                                  hx::threading::currentThreadInfo());
}

std::string InquiryRdModelProjectionFactoryImpl::projectionIdentity(const std::string& inquiryIdentity)
{
    return dm::Identity::createIdentifier(dm::InquiryRdModelProjection::type(), dm::Identity(inquiryIdentity).name());
}

void InquiryRdModelProjectionFactoryImpl::create(const dm::InquiryIdentity& identity, const Found& success,
                                                 const Failure& failure)
{
    start(success, failure);
    objectRepository()->findOnServer(identity,
        threadAffineCall(this, &InquiryRdModelProjectionFactoryImpl::onInquiryFound),
        threadAffineCall(this, &InquiryRdModelProjectionFactoryImpl::onFailure));
}

void InquiryRdModelProjectionFactoryImpl::create(const SmartPtr<dm::Inquiry>& found, const Found& success,
                                                 const Failure& failure)
{
    if (!found)
        return refuse(failure, hx::hx_WrongParameter);
    start(success, failure);
    setInquiry(found);
    fillInquiry();
}

// An archived case never changes, so there is nothing to wait for and nothing worth caching.
void InquiryRdModelProjectionFactoryImpl::create(const SmartPtr<dm::InquiryArchived>& archived, const Found& success,
                                                 const Failure& failure)
{
    if (!archived)
        return refuse(failure, hx::hx_WrongParameter);
    start(success, failure);
    LocalDO_Repository& local = objectRepository()->localRepository();
    const SmartPtr<dm::InquiryRdModelProjectionArchive> model(dynamic_cast<dm::InquiryRdModelProjectionArchive*>(
        local.resolve(dm::InquiryRdModelProjectionArchive::type()).get()));
    const SmartPtr<InquiryRdModelProjectionFactoryImpl> keep = release();
    if (!model)
        return refuse(failureCallback, hx::melko_NotImplemented);
    local.configure_w_name(model, projectionIdentity(archived->inquiryIdentity()), archived);
    local.fireCreationDoneEvent(model);
    const hx::AliveCheck repository = objectRepository()->lifesign();
    const Found answer = successCallback;
    hx::threading::post2current(hx::delegate::makeFunctorBox([answer, repository, model] {
        if (repository.isAlive())
            answer(SmartPtr<dm::DomainObject>(model.get()));
    }));
}

void InquiryRdModelProjectionFactoryImpl::shutdown()
{
    const SmartPtr<InquiryRdModelProjectionFactoryImpl> keep = release();
    // The repository drops the lookups it has not answered, so the joiner would wait for them
    // for good; failing every lookup settles it, and its final answer reaches nobody now.
    for (const Failure& lookup : std::exchange(lookupFailures, {}))
        lookup(hx::sl_ObjectIsFinishing);
}

void InquiryRdModelProjectionFactoryImpl::start(const Found& success, const Failure& failure)
{
    selfReference = SmartPtr<InquiryRdModelProjectionFactoryImpl>(this);
    successCallback = success;
    failureCallback = failure;
}

void InquiryRdModelProjectionFactoryImpl::onInquiryFound(const SmartPtr<dm::DomainObject>& found)
{
    const SmartPtr<dm::Inquiry> asInquiry(dynamic_cast<dm::Inquiry*>(found.get()));
    if (!asInquiry)
        return onFailure(hx::sl_WrongType);
    setInquiry(asInquiry);
    fillInquiry();
}

void InquiryRdModelProjectionFactoryImpl::setInquiry(const SmartPtr<dm::Inquiry>& found)
{
    inquiry = found;
}

void InquiryRdModelProjectionFactoryImpl::fillInquiry()
{
    DO_Repository& objects = *objectRepository();
    const SmartPtr<dm::SyncDO_Callbacks> joiner(
        new dm::SyncDO_Callbacks(threadAffineCall(this, &InquiryRdModelProjectionFactoryImpl::onAllObjsFound),
                                 threadAffineCall(this, &InquiryRdModelProjectionFactoryImpl::onFailure)));
    // Every lookup is counted before the first can answer: the repository answers later only.
    const auto lookup = [&](auto store, bool essential) {
        const Found found = joiner->bindSuccess(DO_Repository::typed(threadAffineCall(this, store)));
        const Failure failed = essential ? joiner->bindError() : joiner->bindWarning();
        lookupFailures.push_back(failed);
        return std::make_pair(found, failed);
    };
    const auto chatLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setChat, true);
    objects.findChat(inquiry->chatIdentity(), chatLookup.first, chatLookup.second);
    const auto historyLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setHistory, true);
    objects.findChat(inquiry->historyIdentity(), historyLookup.first, historyLookup.second);
    const auto notesLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setSupportNotes, true);
    objects.findChat(inquiry->notesIdentity(), notesLookup.first, notesLookup.second);
    if (inquiry->isAssigned()) {
        const auto supporterLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setSupporter, true);
        objects.findDistributed(inquiry->assignedSupporter()->userIdentity(), supporterLookup.first,
                                supporterLookup.second);
    }
    if (const std::string customer = inquiry->assignedClient(); !customer.empty()) {
        const auto clientLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setClient, false);
        objects.findDistributed(customer, clientLookup.first, clientLookup.second);
    }
    if (!inquiry->assignedSession().empty()) {
        const auto sessionLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setSession, true);
        const Found found = sessionLookup.first;
        objects.findSessionByInquiry(
            inquiry, [found](const SmartPtr<dm::Session>& session) { found(SmartPtr<dm::DomainObject>(session)); },
            sessionLookup.second);
    }
    if (const std::string text = inquiry->descriptionIdentity(); !text.empty()) {
        const auto descriptionLookup = lookup(&InquiryRdModelProjectionFactoryImpl::setDescription, true);
        objects.findOnServer(dm::Identity(text), descriptionLookup.first, descriptionLookup.second);
    }
}

void InquiryRdModelProjectionFactoryImpl::setChat(const SmartPtr<dm::Chat>& found)
{
    chat = found;
}

void InquiryRdModelProjectionFactoryImpl::setHistory(const SmartPtr<dm::Chat>& found)
{
    history = found;
}

void InquiryRdModelProjectionFactoryImpl::setSupportNotes(const SmartPtr<dm::Chat>& found)
{
    supportNotes = found;
}

void InquiryRdModelProjectionFactoryImpl::setClient(const SmartPtr<dm::LoggedOnUser>& found)
{
    client = found;
}

void InquiryRdModelProjectionFactoryImpl::setSupporter(const SmartPtr<dm::Supporter>& found)
{
    supporter = found;
}

void InquiryRdModelProjectionFactoryImpl::setSession(const SmartPtr<dm::Session>& found)
{
    session = found;
}

void InquiryRdModelProjectionFactoryImpl::setDescription(const SmartPtr<dm::InquiryDescription>& found)
{
    description = found;
}

void InquiryRdModelProjectionFactoryImpl::onAllObjsFound()
{
    const SmartPtr<InquiryRdModelProjectionFactoryImpl> keep = release();
    const SmartPtr<dm::DomainObject> model = liveModel();
    if (!model)
        return onFailure(hx::melko_NotImplemented);
    successCallback(model);
}

SmartPtr<dm::DomainObject> InquiryRdModelProjectionFactoryImpl::liveModel()
{
    LocalDO_Repository& local = objectRepository()->localRepository();
    const std::string identity = projectionIdentity(inquiry->getIdentity());
    // Pointer identity: a case fetched anew is another object and gets a model of its own.
    const SmartPtr<dm::InquiryRdModelProjection> cached(
        dynamic_cast<dm::InquiryRdModelProjection*>(local.find(identity).get()));
    if (cached && cached->inquiry() == inquiry)
        return SmartPtr<dm::DomainObject>(cached.get());
    const SmartPtr<dm::InquiryRdModelProjectionActive> model(dynamic_cast<dm::InquiryRdModelProjectionActive*>(
        local.resolve(dm::InquiryRdModelProjectionActive::type()).get()));
    if (!model)
        return {};
    local.configure_w_name(model, identity, inquiry, std::make_pair(chat, history), client, supporter, session,
                           description, supportNotes);
    local.fireCreationDoneEvent(model);
    return local.add(model);
}

void InquiryRdModelProjectionFactoryImpl::onFailure(hx::ErrorID code)
{
    const SmartPtr<InquiryRdModelProjectionFactoryImpl> keep = release();
    if (!failureCallback.empty())
        failureCallback(code);
}

SmartPtr<InquiryRdModelProjectionFactoryImpl> InquiryRdModelProjectionFactoryImpl::release()
{
    disconnect_all();
    return std::move(selfReference);
}

void InquiryRdModelProjectionFactoryImpl::refuse(const Failure& failure, hx::ErrorID code)
{
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure, code] {
        if (!failure.empty())
            failure(code);
    }));
}

} // namespace application::service
