#include "applicationsharing/LocalWindowNodeInterface.h"

#include "applicationsharing/TopLevelWindowInfo.h"

namespace service {

LocalWindowNodeInterface::~LocalWindowNodeInterface() = default;

bool LocalWindowNodeInterface::equals(const WindowContentRMI&) const { return false; }

const LocalWindowNodeInterface::WindowInfo* LocalWindowNodeInterface::CapGetWindowInfoPtr() const { return nullptr; }

SmartPtr<TopLevelWindowInfo> LocalWindowNodeInterface::GetTopLevelWindowInfo() const
{
    return SmartPtr<TopLevelWindowInfo>();
}

void LocalWindowNodeInterface::_CapShowShape() {}

void LocalWindowNodeInterface::_CapShowContent(bool) {}

void LocalWindowNodeInterface::_CapHide() {}

void LocalWindowNodeInterface::_CapSetColorFilter(const hx::ColorFilter&, unsigned int) {}

} // namespace service
