#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterServiceImpl.h"

#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

using Self = CreateAndAddInquiryBySupporterServiceImpl;

template <class... A> boost::function<void(A...)> Self::slot(void (Self::*member)(A...))
{
    hx::delegate::signal<void(A...)> target;
    target.connect(this, member);
    return [target](A... args) { target(args...); };
}

CreateAndAddInquiryBySupporterServiceImpl::~CreateAndAddInquiryBySupporterServiceImpl()
{
    disconnect_all();
    stopWatch();
}

void CreateAndAddInquiryBySupporterServiceImpl::onCreationDone()
{
    CreateAndAddInquiryBySupporterService::onCreationDone();
    if (objectRepository())
        mRepositoryAlive.emplace(objectRepository()->lifesign());
}

void CreateAndAddInquiryBySupporterServiceImpl::onShutdownBegin()
{
    // The job that is cut here answers nothing: its caller goes down with the repository.
    const SmartPtr<Self> last = endJob();
    CreateAndAddInquiryBySupporterService::onShutdownBegin();
}

void CreateAndAddInquiryBySupporterServiceImpl::createAndAddInquiry(const Success& success, const Failure& failure)
{
    if (beginJob(success, failure))
        createInquiry([this](const Created& created, const Failure& failed) {
            objectRepository()->createInquiryBySupporterWoSession(mSupporter, created, failed);
        });
}

void CreateAndAddInquiryBySupporterServiceImpl::createAndAddInquiryWithRemoteAccess(const Configuration& configuration,
                                                                                    const Success& success,
                                                                                    const Failure& failure)
{
    createConfigured(&service::DO_Repository::createInquiryBySupporterWithSession, configuration, success, failure);
}

void CreateAndAddInquiryBySupporterServiceImpl::createAndAddInquiryForRH_Access(const Configuration& configuration,
                                                                                const Success& success,
                                                                                const Failure& failure)
{
    createConfigured(&service::DO_Repository::createInquiryBySupporterForRH_Access, configuration, success, failure);
}

void CreateAndAddInquiryBySupporterServiceImpl::createConfigured(ConfiguredCreation creation,
                                                                 const Configuration& configuration,
                                                                 const Success& success, const Failure& failure)
{
    if (!beginJob(success, failure))
        return;
    mConfiguration = configuration;
    createInquiry([this, creation](const Created& created, const Failure& failed) {
        (objectRepository()->*creation)(mSupporter, mConfiguration, created, failed);
    });
}

void CreateAndAddInquiryBySupporterServiceImpl::createSessionForInquiry(const Configuration& configuration,
                                                                        const Success& success, const Failure& failure)
{
    if (!beginJob(success, failure))
        return;
    mConfiguration = configuration;
    const SmartPtr<Inquiry> inquiry = this->inquiry();
    if (!inquiry)
        return onFailure(hx::melko_InvalidParameter);
    const Failure failed = bindLogError(Identity(inquiry->getIdentity()), "startSession", slot(&Self::onFailure));
    inquiry->startSession(mConfiguration, mSupporter, slot(&Self::onSessionCreated), failed);
}

SmartPtr<Inquiry> CreateAndAddInquiryBySupporterServiceImpl::inquiry() const
{
    return mCaseModel ? mCaseModel->inquiry() : mInquiry;
}

bool CreateAndAddInquiryBySupporterServiceImpl::beginJob(const Success& success, const Failure& failure)
{
    if (mKeepAlive) {
        if (!failure.empty())
            failure(hx::sl_WrongState);
        return false;
    }
    mKeepAlive = SmartPtr<Self>(this);
    mSuccess = success;
    mFailure = failure;
    // A service that outlives its repository must not reach it any more.
    if (shutdownBegun() || !mRepositoryAlive || !mRepositoryAlive->isAlive()) {
        onFailure(hx::sl_ObjectIsFinishing);
        return false;
    }
    objectRepository()->shutdownEvent.connect(this, &Self::onShutdownBegin, hx::threading::currentThreadInfo());
    return true;
}

template <class Create> void CreateAndAddInquiryBySupporterServiceImpl::createInquiry(const Create& create)
{
    if (!mSupporter || !mListModel)
        return onFailure(hx::melko_InvalidParameter);
    create(slot(&Self::onCreated), slot(&Self::onFailure));
}

void CreateAndAddInquiryBySupporterServiceImpl::onCreated(const SmartPtr<DomainObject>& created)
{
    const SmartPtr<Inquiry> inquiry(dynamic_cast<Inquiry*>(created.get()));
    if (!inquiry)
        return onFailure(hx::sl_WrongType);
    onInquiryCreated(inquiry);
}

void CreateAndAddInquiryBySupporterServiceImpl::onInquiryCreated(const SmartPtr<Inquiry>& inquiry)
{
    mAwaited = InquiryIdentity(inquiry->getIdentity());
    await(*mListModel, &Self::onInquiriesChange);
}

void CreateAndAddInquiryBySupporterServiceImpl::onSessionCreated()
{
    const SmartPtr<Inquiry> inquiry = this->inquiry();
    if (!inquiry)
        return onFailure(hx::melko_InvalidParameter);
    mAwaited = InquiryIdentity(inquiry->getIdentity());
    if (mCaseModel)
        await(*mCaseModel, &Self::onInquiryModelChanged);
    else
        await(*inquiry, &Self::onInquiryChanged);
}

void CreateAndAddInquiryBySupporterServiceImpl::onInquiriesChange()
{
    if (mAwaited.empty() || !mListModel->has(mAwaited))
        return;
    succeed(SmartPtr<DomainObject>(mListModel->inquiryModelByIdentity(mAwaited).get()));
}

void CreateAndAddInquiryBySupporterServiceImpl::onInquiryModelChanged()
{
    if (mAwaited.empty() || !mCaseModel->hasAssignedSession())
        return;
    succeed(SmartPtr<DomainObject>(mCaseModel.get()));
}

void CreateAndAddInquiryBySupporterServiceImpl::onInquiryChanged()
{
    const SmartPtr<Inquiry> inquiry = this->inquiry();
    if (mAwaited.empty() || !inquiry || inquiry->assignedSession().empty())
        return;
    succeed(SmartPtr<DomainObject>(inquiry.get()));
}

void CreateAndAddInquiryBySupporterServiceImpl::onFailure(hx::ErrorID error)
{
    const SmartPtr<Self> last = endJob();
    const Failure failure = mFailure;
    if (!failure.empty())
        failure(error);
}

void CreateAndAddInquiryBySupporterServiceImpl::await(hx::delegate::Observable& observed, void (Self::*check)())
{
    observed.getChangeEvent().connect(this, check, hx::threading::currentThreadInfo());
    // Without a bound a case that never shows would hold the caller and the service forever.
    hx::delegate::signal<void()> expired;
    expired.connect(this, &Self::onTimeOut, hx::threading::currentThreadInfo());
    mWatch = hx::time::TimeOutTimer::start(cResultWaitMs, [expired] { expired(); }, type());
    observed.notifyChange();
}

void CreateAndAddInquiryBySupporterServiceImpl::onTimeOut()
{
    hx::FullLog(hx::LogWarning) << "no result for support case " << mAwaited << " within " << cResultWaitMs << " ms";
    onFailure(hx::sl_TimeOut);
}

void CreateAndAddInquiryBySupporterServiceImpl::succeed(const SmartPtr<DomainObject>& result)
{
    // Ended before the answer, so that the caller may start its next job from the callback.
    const SmartPtr<Self> last = endJob();
    const Success success = mSuccess;
    if (!success.empty())
        success(result);
}

SmartPtr<Self> CreateAndAddInquiryBySupporterServiceImpl::endJob()
{
    mAwaited = InquiryIdentity();
    disconnect_all();
    stopWatch();
    const SmartPtr<Self> last = mKeepAlive;
    mKeepAlive = nullptr;
    return last;
}

void CreateAndAddInquiryBySupporterServiceImpl::stopWatch()
{
    if (mWatch)
        hx::time::TimeOutTimer::stop(mWatch);
    mWatch = 0;
}

} // namespace application::dm
