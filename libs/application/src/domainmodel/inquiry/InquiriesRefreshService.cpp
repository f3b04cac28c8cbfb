#include "domainmodel/inquiry/InquiriesRefreshService.h"

#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

#include <utility>

namespace application::dm {

InquiriesRefreshService::~InquiriesRefreshService()
{
    disconnect_all();
}

void InquiriesRefreshService::set(const SmartPtr<InquiriesRdModelProjection>& projection)
{
    mProjection = projection;
}

void InquiriesRefreshService::set(const SmartPtr<Supporter>& supporter)
{
    mSupporter = supporter;
}

void InquiriesRefreshService::set(const Done& success)
{
    mSuccess = success;
}

void InquiriesRefreshService::onCreationDone()
{
    if (mProjection && mSupporter) {
        // Nobody else keeps it: it follows the supporter for as long as the repository lives.
        mSelf = SmartPtr<InquiriesRefreshService>(this);
        const auto here = hx::threading::currentThreadInfo();
        if (objectRepository())
            objectRepository()->shutdownEvent.connect(this, &InquiriesRefreshService::onShutdownBegin, here);
        mSupporter->getChangeEvent().connect(this, &InquiriesRefreshService::onSupporterChanged, here);
        mSupporter->notifyChange();
    }
    DomainObject::onCreationDone();
}

void InquiriesRefreshService::onShutdownBegin()
{
    disconnect_all();
    // Kept to the end of this call: the repository's shutdown may hold the last reference.
    const SmartPtr<InquiriesRefreshService> keep = std::move(mSelf);
    DomainObject::onShutdownBegin();
}

void InquiriesRefreshService::onSupporterChanged()
{
    const std::string name = mSupporter->displayName();
    if (name == mLastDisplayName)
        return;
    mLastDisplayName = name;
    // The map is ordered by case identity; an archived case has no live case to write into.
    for (const auto& [identity, model] : mProjection->inquiryModelsFromOfThisSupporter(mSupporter))
        if (const SmartPtr<Inquiry> inquiry = model ? model->inquiry() : SmartPtr<Inquiry>())
            inquiry->updateAssignedSupporter(mSupporter);
    notifySuccessOnlyOnce();
}

void InquiriesRefreshService::notifySuccessOnlyOnce()
{
    const Done success = std::exchange(mSuccess, Done());
    if (!success.empty())
        success();
}

} // namespace application::dm
