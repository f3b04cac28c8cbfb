#include "domainmodel/inquiry/InquiriesDearchiveServiceImpl.h"

#include "delegate/QueuedCalls.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/DO_Repository.h"
#include "service/ThreadAffineCall.h"
#include "threading/Posting.h"

#include <utility>

namespace application::dm {

InquiriesDearchiveServiceImpl::~InquiriesDearchiveServiceImpl()
{
    disconnect_all();
}

void InquiriesDearchiveServiceImpl::set(const SmartPtr<Inquiries>& inquiries)
{
    mInquiries = inquiries;
}

void InquiriesDearchiveServiceImpl::set(const SmartPtr<InquiriesArchive>& archive)
{
    mArchive = archive;
}

void InquiriesDearchiveServiceImpl::onCreationDone()
{
    // Its creator may drop it at once; it lives on until the restoring has answered.
    mSelf = SmartPtr<InquiriesDearchiveServiceImpl>(this);
    if (objectRepository())
        objectRepository()->shutdownEvent.connect(this, &InquiriesDearchiveServiceImpl::onShutdownBegin,
                                                  hx::threading::currentThreadInfo());
    InquiriesDearchiveService::onCreationDone();
}

void InquiriesDearchiveServiceImpl::onShutdownBegin()
{
    const SmartPtr<InquiriesDearchiveServiceImpl> keep = release();
    InquiriesDearchiveService::onShutdownBegin();
}

void InquiriesDearchiveServiceImpl::startDearchiving(const InquiryIdentity& identity, const Restored& restored,
                                                     const Failure& failed)
{
    mRestored = restored;
    mFailed = failed;
    const SmartPtr<InquiryArchived> archived =
        mArchive ? mArchive->archivedInquiry(identity) : SmartPtr<InquiryArchived>();
    // The factory takes the case's identity and contents from the entry, so without one there
    // is nothing to restore, and an entry that another client stored for another case under
    // this key would recreate that case; the caller still hears why, later, as from the factory.
    if (!archived || archived->inquiryIdentity() != identity || !mInquiries || !objectRepository()) {
        const auto answer = service::threadAffineCall(this, &InquiriesDearchiveServiceImpl::onFailure);
        hx::threading::post2current(hx::delegate::makeFunctorBox([answer] { answer(hx::hx_DoesNotExists); }));
        return;
    }
    objectRepository()->createInquiryFromArchive(
        archived, mInquiries, service::threadAffineCall(this, &InquiriesDearchiveServiceImpl::postSuccess),
        service::threadAffineCall(this, &InquiriesDearchiveServiceImpl::onFailure));
}

void InquiriesDearchiveServiceImpl::postSuccess(const SmartPtr<DomainObject>& inquiry)
{
    const SmartPtr<InquiriesDearchiveServiceImpl> keep = release();
    if (!mRestored.empty())
        mRestored(inquiry);
}

void InquiriesDearchiveServiceImpl::onFailure(hx::ErrorID error)
{
    const SmartPtr<InquiriesDearchiveServiceImpl> keep = release();
    if (!mFailed.empty())
        mFailed(error);
}

SmartPtr<InquiriesDearchiveServiceImpl> InquiriesDearchiveServiceImpl::release()
{
    disconnect_all();
    return std::move(mSelf);
}

} // namespace application::dm
