#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"

#include "domainmodel/ServerTime.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/user/Supporter.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ThreadAffineCall.h"

namespace application::dm {

using service::FailedKeys;
using service::threadAffineCall;
using Service = InquiriesAndArchiveUpdaterService;

namespace {

SmartPtr<Supporter> asSupporter(const SmartPtr<DomainObject>& object)
{
    return SmartPtr<Supporter>(dynamic_cast<Supporter*>(object.get()));
}

Service::Objects emptyList()
{
    return Service::Objects(new SyncDO_Callbacks::ObjectList);
}

InquiryIdentity identityOf(const SmartPtr<Inquiry>& inquiry)
{
    return InquiryIdentity(inquiry->getIdentity());
}

} // namespace

InquiriesAndArchiveUpdaterService::InquiriesAndArchiveUpdaterService() : mActiveInquiries(emptyList()) {}

InquiriesAndArchiveUpdaterService::~InquiriesAndArchiveUpdaterService()
{
    disconnect_all();
}

void InquiriesAndArchiveUpdaterService::onCreationDone()
{
    const Self self(this);
    const auto found = threadAffineCall(this, &Service::onAllObjsFound);
    Joiner joiner = newJoiner([found, self] { found(self); });
    const auto cases = joiner->bindDOsSuccessOnly(threadAffineCall(this, &Service::setActiveInquiries));
    const auto casesUnanswered = threadAffineCall(this, &Service::noteUnansweredCases);
    objectRepository()->findOnServerWithFailures(
        mInquiries->inquiryTreatments(), [cases, casesUnanswered](const Objects& found, const FailedKeys& failed) {
            casesUnanswered(failed);
            cases(found);
        });
    const auto workmates = joiner->bindDOsSuccessOnly(threadAffineCall(this, &Service::setAvailableSupporter));
    const auto workmatesUnanswered = threadAffineCall(this, &Service::noteUnansweredWorkmates);
    if (service::DistributedDO_Repository* distributed = objectRepository()->distributedDO_Repo())
        distributed->findWithFailures(mAccount->availableSupporterIdentities(),
                                      [workmates, workmatesUnanswered](const Objects& found, const FailedKeys& failed) {
                                          workmatesUnanswered(failed);
                                          workmates(found);
                                      });
    else
        workmates(emptyList());
    DomainObjectTraits::onCreationDone();
}

void InquiriesAndArchiveUpdaterService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

Service::Joiner InquiriesAndArchiveUpdaterService::newJoiner(const boost::function<void()>& success)
{
    const Self self(this);
    const auto result = threadAffineCall(this, &Service::onResult);
    return Joiner(new SyncDO_Callbacks(success, [result, self](hx::ErrorID error) { result(error, self); }));
}

void InquiriesAndArchiveUpdaterService::setActiveInquiries(const Objects& found)
{
    // A list names only cases; an object of another type under one of its keys is left out.
    for (const SmartPtr<DomainObject>& object : *found)
        if (::dynamic_pointer_cast<Inquiry>(object))
            mActiveInquiries->push_back(object);
    found->clear();
}

// A member whose record the store did not send (timed out, unreadable, no connection) is in
// neither list, although it exists: the run ends with that code rather than report success. It
// is not repeated by itself: what it kept listed waits for the next run someone makes.
hx::ErrorID InquiriesAndArchiveUpdaterService::firstUnanswered(const FailedKeys& failed)
{
    for (const auto& [key, error] : failed)
        if (!service::ServerDO_Repository::answersMissing(error))
            return error;
    return hx::NoError;
}

void InquiriesAndArchiveUpdaterService::noteUnansweredCases(const FailedKeys& failed)
{
    if (!mUnanswered)
        mUnanswered = firstUnanswered(failed);
}

// Without a workmate's logon the run cannot tell whether he has copied a case yet.
void InquiriesAndArchiveUpdaterService::noteUnansweredWorkmates(const FailedKeys& failed)
{
    const hx::ErrorID error = firstUnanswered(failed);
    mWorkmatesUnknown = error != hx::NoError;
    if (!mUnanswered)
        mUnanswered = error;
}

void InquiriesAndArchiveUpdaterService::setAvailableSupporter(const Objects& found)
{
    mEarliestLogon = earliestLogonOfWorkmates(found);
    mLatestLogon = latestLogonOfWorkmates(found);
}

bool InquiriesAndArchiveUpdaterService::isWorkmate(const SmartPtr<DomainObject>& object) const
{
    const SmartPtr<Supporter> supporter = asSupporter(object);
    return supporter && !supporter->isMyself();
}

DateTime InquiriesAndArchiveUpdaterService::earliestLogonOfWorkmates(const Objects& supporters) const
{
    DateTime earliest = serverTime();
    earliest.addMs(cCopyDelayMs);
    for (const SmartPtr<DomainObject>& object : *supporters)
        if (isWorkmate(object) && asSupporter(object)->logonTime() < earliest)
            earliest = asSupporter(object)->logonTime();
    return earliest;
}

DateTime InquiriesAndArchiveUpdaterService::latestLogonOfWorkmates(const Objects& supporters) const
{
    DateTime latest(0, 0);
    for (const SmartPtr<DomainObject>& object : *supporters)
        if (isWorkmate(object) && asSupporter(object)->logonTime() > latest)
            latest = asSupporter(object)->logonTime();
    return latest;
}

DateTime InquiriesAndArchiveUpdaterService::serverTime() const
{
    return serverTimeOf(serviceRepository());
}

void InquiriesAndArchiveUpdaterService::onAllObjsFound(const Self& self)
{
    const auto result = threadAffineCall(this, &Service::onResult);
    Joiner joiner = newJoiner([result, self] { result(hx::NoError, self); });
    // Held open until every step is bound, so that the run does not answer before them.
    const auto lookups = joiner->bindErrorOnly();
    archiveInquiries(joiner, selectArchiveableInquiries(mActiveInquiries));
    deleteInquiries(selectDeletableInquiries(mActiveInquiries));
    reopenSession(selectMyInquiries_wMissingSession(mActiveInquiries), joiner);
    lookups(mUnanswered);
    joiner->triggerUpdate();
}

void InquiriesAndArchiveUpdaterService::onResult(hx::ErrorID code, Self self)
{
    if (!mResult.empty())
        mResult(code, self);
}

// Selections ----------------------------------------------------------------------------------

Service::Objects InquiriesAndArchiveUpdaterService::selected(const Objects& cases,
                                                             bool (Service::*holds)(const Case&) const) const
{
    Objects chosen = emptyList();
    for (const SmartPtr<DomainObject>& object : *cases)
        if (const Case inquiry = ::dynamic_pointer_cast<Inquiry>(object); inquiry && (this->*holds)(inquiry))
            chosen->push_back(object);
    return chosen;
}

Service::Objects InquiriesAndArchiveUpdaterService::selectArchiveableInquiries(const Objects& cases) const
{
    return selected(cases, &Service::shouldBeArchived);
}

Service::Objects InquiriesAndArchiveUpdaterService::selectDeletableInquiries(const Objects& cases) const
{
    return selected(cases, &Service::canBeDeleted);
}

Service::Objects InquiriesAndArchiveUpdaterService::selectMyInquiries_wMissingSession(const Objects& cases) const
{
    Objects mine = emptyList();
    for (const SmartPtr<DomainObject>& object : *cases) {
        const Case inquiry = ::dynamic_pointer_cast<Inquiry>(object);
        if (inquiry && inquiry->isReservedFor(mSupporter) && inquiry->isTaggedForHavingRemoteAccess() &&
            inquiry->sessionArchive() && inquiry->assignedSession().empty())
            mine->push_back(object);
    }
    return mine;
}

// Archiving -----------------------------------------------------------------------------------

void InquiriesAndArchiveUpdaterService::archiveInquiries(Joiner& joiner, const Objects& cases)
{
    for (const SmartPtr<DomainObject>& object : *cases)
        archiveInquiry(joiner, ::dynamic_pointer_cast<Inquiry>(object));
}

void InquiriesAndArchiveUpdaterService::archiveInquiry(Joiner& joiner, const Case& inquiry)
{
    // Called directly: the copy is answered on this thread, and the step that stores it must
    // be opened before the creation's step ends, or the run could report too early.
    const Self self(this);
    const Joiner held(joiner);
    const SyncDO_Callbacks::Found created =
        joiner->bindSuccess(SyncDO_Callbacks::Found([self, inquiry, held](const SmartPtr<DomainObject>& archived) {
            self->onArchiveCreated(SmartPtr<InquiryArchived>(dynamic_cast<InquiryArchived*>(archived.get())), inquiry,
                                   held);
        }));
    InquiryArchived::create([created](const SmartPtr<InquiryArchived>& archived) { created(archived); },
                            joiner->bindError(), objectRepository(), inquiry);
}

void InquiriesAndArchiveUpdaterService::onArchiveCreated(const SmartPtr<InquiryArchived>& archived,
                                                         const Case& inquiry, Joiner joiner)
{
    if (shutdownBegun() || !archived)
        return;
    const Self self(this);
    const auto stepDone = joiner->bindSuccess();
    mArchive->syncInquiry(
        archived,
        [self, inquiry, stepDone] {
            self->onArchiveStored(inquiry);
            stepDone();
        },
        joiner->bindError());
}

void InquiriesAndArchiveUpdaterService::onArchiveStored(const Case& inquiry)
{
    if (!shutdownBegun() && canBeRemovedFromActiveInquiryList(inquiry))
        mInquiries->eraseInquiry(identityOf(inquiry));
}

// Deleting and reopening ----------------------------------------------------------------------

void InquiriesAndArchiveUpdaterService::deleteInquiries(const Objects& cases)
{
    for (const SmartPtr<DomainObject>& object : *cases)
        eraseInquiry(::dynamic_pointer_cast<Inquiry>(object));
}

void InquiriesAndArchiveUpdaterService::eraseInquiry(const Case& inquiry)
{
    mInquiries->eraseInquiry(identityOf(inquiry));
    mArchive->removeInquiry(identityOf(inquiry));
}

void InquiriesAndArchiveUpdaterService::reopenSession(const Objects& cases, Joiner& joiner)
{
    const auto reopened = joiner->bindSuccess(SyncDO_Callbacks::Found());
    Joiner inner(new SyncDO_Callbacks([reopened] { reopened(SmartPtr<DomainObject>()); }, joiner->bindError()));
    for (const SmartPtr<DomainObject>& object : *cases) {
        const Case inquiry = ::dynamic_pointer_cast<Inquiry>(object);
        inquiry->overtakeInquiryBySupporter(mSupporter);
        const auto creation =
            objectRepository()->createLocalSingleton<CreateAndAddInquiryBySupporterService>(mSupporter, inquiry);
        if (!creation) {
            hx::FullLog(hx::LogWarning) << "no service opens sessions of support cases in this program; "
                                        << inquiry->getIdentity() << " stays without one";
            inner->bindErrorOnly()(hx::melko_NotImplemented);
            continue;
        }
        creation->createSessionForInquiry(CreateAndAddInquiryBySupporterService::Configuration(),
                                          inner->bindSuccess(SyncDO_Callbacks::Found()), inner->bindError());
    }
    inner->triggerUpdate();
}

// Predicates ----------------------------------------------------------------------------------

bool InquiriesAndArchiveUpdaterService::isClosedSupportCase(const Case& inquiry) const
{
    return !inquiry->isOpen() && inquiry->reasonOfCreationIsAnSupportCase();
}

bool InquiriesAndArchiveUpdaterService::shouldBeArchived(const Case& inquiry) const
{
    return isClosedSupportCase(inquiry) && !inquiry->isErased();
}

bool InquiriesAndArchiveUpdaterService::isDeleted(const Case& inquiry) const
{
    return inquiry->isErased();
}

bool InquiriesAndArchiveUpdaterService::isFinishedButNoSupportCase(const Case& inquiry) const
{
    return !inquiry->reasonOfCreationIsAnSupportCase() && inquiry->assignedSession().empty() &&
           (!inquiry->isTaggedForHavingRemoteAccess() || !inquiry->sessionArchive());
}

bool InquiriesAndArchiveUpdaterService::hasActiveClients(const Case& inquiry) const
{
    return !inquiry->clientsWithinInquiry().entries().empty();
}

bool InquiriesAndArchiveUpdaterService::canBeDeleted(const Case& inquiry) const
{
    return isDeleted(inquiry) || (isFinishedButNoSupportCase(inquiry) && !hasActiveClients(inquiry));
}

bool InquiriesAndArchiveUpdaterService::eachWorkmateHasACopyWithinItsArchive(const Case& inquiry) const
{
    DateTime copied = inquiry->lastModified();
    copied.addMs(cCopyDelayMs);
    return copied <= mEarliestLogon;
}

bool InquiriesAndArchiveUpdaterService::noWorkmateIsArchivingIt(const Case&) const
{
    return serverTime().totalMs() - mLatestLogon.totalMs() >= cArchivingWindowMs;
}

bool InquiriesAndArchiveUpdaterService::canBeRemovedFromActiveInquiryList(const Case& inquiry) const
{
    return canBeDeleted(inquiry) || (isClosedSupportCase(inquiry) && !mWorkmatesUnknown &&
                                     eachWorkmateHasACopyWithinItsArchive(inquiry) && noWorkmateIsArchivingIt(inquiry));
}

bool InquiriesAndArchiveUpdaterService::isReopened(const Case& inquiry) const
{
    return static_cast<bool>(mArchive->archivedInquiry(identityOf(inquiry)));
}

} // namespace application::dm
