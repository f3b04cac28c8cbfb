#include "applicationsharing/DisplayDescription.h"

#include "applicationsharing/DisplayDescriptionImpl.h"
#include "applicationsharing/QtDisplaySource.h"

namespace service {

DisplayDescription::DisplayDescription() : DisplayDescription(std::make_unique<QtDisplaySource>()) {}

DisplayDescription::DisplayDescription(std::unique_ptr<DisplaySource> source)
    : mImpl(std::make_unique<DisplayDescriptionImpl>(std::move(source)))
{
}

DisplayDescription::~DisplayDescription() = default;

unsigned DisplayDescription::GetNumberDisplays() const { return mImpl->GetNumberDisplays(); }

hx::Rect DisplayDescription::GetDisplayRect(unsigned index) const { return mImpl->GetDisplayRect(index); }

hx::Rect DisplayDescription::GetMainDisplay() const { return mImpl->GetMainDisplay(); }

void DisplayDescription::GetVirtualDisplayRgn(hx::Region& region) const { mImpl->GetVirtualDisplayRgn(region); }

hx::Rect DisplayDescription::GetVirtualMonitor() const { return mImpl->GetVirtualMonitor(); }

hx::delegate::signal0<void>& DisplayDescription::GetMonitorSettingsChangedEvent()
{
    return mImpl->GetMonitorSettingsChangedEvent();
}

std::ostream& operator<<(std::ostream& out, const DisplayDescription& description)
{
    description.mImpl->print(out);
    return out;
}

} // namespace service
