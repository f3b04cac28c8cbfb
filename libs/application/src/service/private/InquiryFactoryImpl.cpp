#include "service/private/InquiryFactoryImpl.h"

#include "delegate/SyncCallbacks.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/ServerTime.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/UUID.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <QObject>

#include <utility>

namespace application::service {

namespace {

template <class T> SmartPtr<T> as(const SmartPtr<dm::DomainObject>& object)
{
    return SmartPtr<T>(dynamic_cast<T*>(object.get()));
}

} // namespace

InquiryFactoryImpl::~InquiryFactoryImpl()
{
    disconnect_all();
}

void InquiryFactoryImpl::onCreationDone()
{
    InquiryFactory::onCreationDone();
    if (objectRepository())
        objectRepository()->shutdownEvent.connect(this, &InquiryFactoryImpl::shutdown,
                                                  hx::threading::currentThreadInfo());
}

std::string InquiryFactoryImpl::createId()
{
    return dm::Identity::createIdentifier(dm::Inquiry::type(), dm::UUID());
}

std::string InquiryFactoryImpl::descriptionIdentifier(const std::string& inquiryIdentity)
{
    return dm::Identity::createIdentifier(dm::InquiryDescription::type(), dm::Identity(inquiryIdentity).name());
}

// Starting a road ---------------------------------------------------------------------------------

void InquiryFactoryImpl::createAndAddBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter_,
                                                            const Configuration& configuration_, const Found& success,
                                                            const Failure& failure)
{
    startSupporterRoad(supporter_, configuration_, success, failure, dm::EmptySessionForRemoteAccess_Or_Presentation,
                       Road::WithSession);
}

void InquiryFactoryImpl::createAndAddBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter_,
                                                             const Configuration& configuration_,
                                                             const Found& success, const Failure& failure)
{
    startSupporterRoad(supporter_, configuration_, success, failure, dm::SessionForRemoteHostAccess,
                       Road::WithSession);
}

void InquiryFactoryImpl::createAndAddBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter_,
                                                          const Found& success, const Failure& failure)
{
    startSupporterRoad(supporter_, Configuration(), success, failure, dm::SupporterCreatedSupportCase, Road::Plain);
}

void InquiryFactoryImpl::startSupporterRoad(const SmartPtr<dm::Supporter>& supporter_,
                                            const Configuration& configuration_, const Found& success,
                                            const Failure& failure, dm::ReasonOfInquiryCreation reason_, Road road_)
{
    // A session cannot be made without the company's settings for it.
    if (road_ == Road::WithSession && !configuration_)
        return dm::DistributedDO::postFailure(failure, hx::hx_WrongParameter);
    start(success, failure, reason_, road_);
    supporter = supporter_;
    configuration = configuration_;
    // The repository refuses an empty supporter with a failure of its own.
    objectRepository()->findInquiriesFromSupporter(supporter, threadAffineCall(this, &InquiryFactoryImpl::onInquiriesFound),
                                                   threadAffineCall(this, &InquiryFactoryImpl::onFailure));
}

void InquiryFactoryImpl::createByClient(const dm::CompanyAccountNameIdentity& company_,
                                        const SmartPtr<dm::LoggedOnUser>& user, const std::string& companyName,
                                        const std::string& name, const std::string& phone,
                                        const std::string& description_, const std::string& title_,
                                        const Found& success, const Failure& failure)
{
    start(success, failure, dm::ClientCreatedSupportCase, Road::Plain);
    company = company_;
    loggedOnUser = user;
    clientCompanyName = companyName;
    clientName = name;
    clientPhone = phone;
    descriptionText = description_;
    givenTitle = title_;
    objectRepository()->findInquiriesFromCompanyAccountNameIdentity(
        company, threadAffineCall(this, &InquiryFactoryImpl::onInquiriesFound),
        threadAffineCall(this, &InquiryFactoryImpl::onFailure));
}

void InquiryFactoryImpl::createAndAddFromInquiryArchive(const SmartPtr<dm::InquiryArchived>& archived_,
                                                        const SmartPtr<dm::Inquiries>& inquiries_,
                                                        const Found& success, const Failure& failure)
{
    // The copy may have been read from a damaged archive entry.
    if (!archived_ || !inquiries_ || dm::Identity(archived_->inquiryIdentity()).type() != dm::Inquiry::type() ||
        dm::Identity(archived_->inquiryIdentity()).name().empty())
        return dm::DistributedDO::postFailure(failure, hx::hx_WrongParameter);
    start(success, failure, dm::Unknown_Reason, Road::Recreated);
    archived = archived_;
    inquiryIdentity = archived->inquiryIdentity();
    number = archived->inquiryId();
    internalStartCreation(inquiries_);
}

void InquiryFactoryImpl::start(const Found& success, const Failure& failure, dm::ReasonOfInquiryCreation reason_,
                               Road road_)
{
    self = SmartPtr<InquiryFactoryImpl>(this);
    successCallback = success;
    failureCallback = failure;
    reason = reason_;
    road = road_;
    inquiryIdentity = createId();
}

void InquiryFactoryImpl::onInquiriesFound(const SmartPtr<dm::DomainObject>& found)
{
    const SmartPtr<dm::Inquiries> list = as<dm::Inquiries>(found);
    if (!list)
        return onFailure(hx::sl_WrongType);
    internalStartCreation(list);
}

// The four parts ---------------------------------------------------------------------------------

void InquiryFactoryImpl::internalStartCreation(const SmartPtr<dm::Inquiries>& inquiries_)
{
    inquiries = inquiries_;
    if (supporter)
        company = supporter->companyAccountNameIdentity();
    if (!number)
        number = inquiries->getInquiryID_AndRaiseIt();
    DO_Repository& objects = *objectRepository();
    const SmartPtr<dm::SyncDO_Callbacks> joiner(
        new dm::SyncDO_Callbacks(threadAffineCall(this, &InquiryFactoryImpl::onAllObjsFound),
                                 threadAffineCall(this, &InquiryFactoryImpl::onFailure)));
    // Every request is counted before the first can answer: the repository answers later only.
    const auto part = [&](void (InquiryFactoryImpl::*store)(const SmartPtr<dm::DomainObject>&)) {
        partFailures.push_back(joiner->bindError());
        return std::make_pair(joiner->bindSuccess(threadAffineCall(this, store)), partFailures.back());
    };
    for (auto store : {&InquiryFactoryImpl::setChat, &InquiryFactoryImpl::setHistory,
                       &InquiryFactoryImpl::setSupportNotes}) {
        const auto [found, failed] = part(store);
        objects.createChat(found, failed);
    }
    const auto [found, failed] = part(&InquiryFactoryImpl::setDescription);
    objects.serverObjects()->create(dm::Identity(descriptionIdentifier(inquiryIdentity)), std::string(), found, failed);
}

void InquiryFactoryImpl::setChat(const SmartPtr<dm::DomainObject>& found)
{
    chat = as<dm::Chat>(found);
}

void InquiryFactoryImpl::setHistory(const SmartPtr<dm::DomainObject>& found)
{
    history = as<dm::Chat>(found);
}

void InquiryFactoryImpl::setSupportNotes(const SmartPtr<dm::DomainObject>& found)
{
    supportNotes = as<dm::Chat>(found);
}

void InquiryFactoryImpl::setDescription(const SmartPtr<dm::DomainObject>& found)
{
    description = as<dm::InquiryDescription>(found);
}

// The case record ---------------------------------------------------------------------------------

void InquiryFactoryImpl::onAllObjsFound()
{
    partFailures.clear();
    // A record of another class under one of the identities arrives as an empty object.
    if (!chat || !history || !supportNotes || !description)
        return onFailure(hx::sl_WrongType);
    objectRepository()->serverObjects()->create<dm::Inquiry>(
        dm::Identity(inquiryIdentity).name(), std::string(), creationValues(),
        threadAffineCall(this, &InquiryFactoryImpl::onInquiryMade), threadAffineCall(this, &InquiryFactoryImpl::onFailure));
}

InquiryFactoryImpl::Configure InquiryFactoryImpl::creationValues() const
{
    // Copies of the values: the store may apply them after this factory is gone.
    return [owner = supporter, chatOfCase = chat, historyOfCase = history, notesOfCase = supportNotes,
            record = description, drawn = *number, name = company, why = reason,
            heading = title()](const SmartPtr<dm::Inquiry>& inquiry) {
        inquiry->overtakeInquiryBySupporter(owner);
        inquiry->chatIdentity(chatOfCase);
        inquiry->historyIdentity(historyOfCase);
        inquiry->set(record);
        inquiry->set(drawn);
        inquiry->set(name);
        inquiry->set(why);
        inquiry->set(heading);
        inquiry->clientInformation(dm::Inquiry::InquiryClientInformation::createEmpty());
        inquiry->notesIdentity(notesOfCase);
    };
}

std::string InquiryFactoryImpl::title() const
{
    if (!givenTitle.empty())
        return givenTitle;
    return QObject::tr("Supportfall").toUtf8().toStdString();
}

void InquiryFactoryImpl::onInquiryMade(const SmartPtr<dm::DomainObject>& found)
{
    const SmartPtr<dm::Inquiry> inquiry = as<dm::Inquiry>(found);
    if (!inquiry)
        return onFailure(hx::sl_WrongType);
    switch (road) {
    case Road::Plain:
        return onInquiryCreated(inquiry);
    case Road::WithSession:
        return onInquiryCreatedForWithRemoteAccess(inquiry);
    case Road::Recreated:
        return onInquiryRecreated(inquiry);
    }
}

// The roads after the record exists ------------------------------------------------------------------

void InquiryFactoryImpl::onInquiryCreated(const SmartPtr<dm::Inquiry>& inquiry)
{
    inquiry->creationTime(dm::serverTimeOf(serviceRepository()));
    inquiry->setDescriptionValues(
        description, descriptionText,
        dm::Inquiry::InquiryClientInformation::create(clientCompanyName, clientName, clientPhone, std::string()));
    // Nobody waits for the participant entry: the case is the customer's in any case.
    if (loggedOnUser)
        inquiry->attendVeryFirstTime(SmartPtr<dm::User>(loggedOnUser.get()), dm::Inquiry::Done(),
                                     dm::Inquiry::Failure());
    finish(inquiry);
}

void InquiryFactoryImpl::onInquiryCreatedForWithRemoteAccess(const SmartPtr<dm::Inquiry>& inquiry)
{
    const auto created = threadAffineCall(this, &InquiryFactoryImpl::onInquiryCreated);
    inquiry->startSession(configuration, supporter, [created, inquiry] { created(inquiry); },
                          threadAffineCall(this, &InquiryFactoryImpl::onFailure));
}

void InquiryFactoryImpl::onInquiryRecreated(const SmartPtr<dm::Inquiry>& inquiry)
{
    objectRepository()->createInquiryRdModelProjection(
        inquiry, threadAffineCall(this, &InquiryFactoryImpl::onInquiryReadModelRecreated),
        threadAffineCall(this, &InquiryFactoryImpl::onFailure));
}

void InquiryFactoryImpl::onInquiryReadModelRecreated(const SmartPtr<dm::DomainObject>& found)
{
    const SmartPtr<dm::InquiryRdModelProjection> model = as<dm::InquiryRdModelProjection>(found);
    if (!model || !model->inquiry())
        return onFailure(hx::sl_WrongType);
    // The archived values replace those written at creation; the new parts stay.
    archived->dearchive(model);
    finish(model->inquiry());
}

void InquiryFactoryImpl::finish(const SmartPtr<dm::Inquiry>& inquiry)
{
    inquiries->addInquiryPersistant(inquiry);
    const Found success = successCallback;
    const SmartPtr<InquiryFactoryImpl> keep = release();
    if (success)
        success(SmartPtr<dm::DomainObject>(inquiry.get()));
}

void InquiryFactoryImpl::onFailure(hx::ErrorID code)
{
    const Failure failure = failureCallback;
    const SmartPtr<InquiryFactoryImpl> keep = release();
    if (failure)
        failure(code);
}

void InquiryFactoryImpl::shutdown()
{
    const std::vector<Failure> parts = std::exchange(partFailures, {});
    const SmartPtr<InquiryFactoryImpl> keep = release();
    // The repository drops the requests it has not answered, so the joiner would wait for them
    // for good; failing each settles it, and its answer reaches nobody now.
    for (const Failure& part : parts)
        part(hx::sl_ObjectIsFinishing);
}

SmartPtr<InquiryFactoryImpl> InquiryFactoryImpl::release()
{
    disconnect_all();
    partFailures.clear();
    successCallback.clear();
    failureCallback.clear();
    return std::move(self);
}

// Destruction -------------------------------------------------------------------------------------

void InquiryFactoryImpl::destroy(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure)
{
    if (!inquiry)
        return dm::DistributedDO::postFailure(failure, hx::hx_WrongParameter);
    inquiry->unassignSupporter();
    const SmartPtr<hx::delegate::SyncCallbacks> joiner(new hx::delegate::SyncCallbacks(done, failure));
    DO_Repository& objects = *objectRepository();
    // A case whose session has ended, or that never had one, has nothing to remove there; the
    // same holds for parts that an older case never got.
    if (const std::string session = inquiry->assignedSession(); !session.empty())
        objects.destroySessionByIdentity(dm::SessionIdentity(session), joiner->bindSuccess(), joiner->bindError());
    for (const std::string& chatOfCase : {inquiry->chatIdentity(), inquiry->historyIdentity(), inquiry->notesIdentity()})
        if (!chatOfCase.empty())
            objects.destroyChatByIdentity(dm::ChatIdentity(chatOfCase), joiner->bindSuccess(), joiner->bindError());
    objects.removeServerDOs({dm::Identity(inquiry->getIdentity())}, joiner->bindSuccess(), joiner->bindError());
    if (const std::string description_ = inquiry->descriptionIdentity(); !description_.empty())
        objects.removeServerDOs({dm::Identity(description_)}, joiner->bindSuccess(), joiner->bindError());
}

} // namespace application::service
