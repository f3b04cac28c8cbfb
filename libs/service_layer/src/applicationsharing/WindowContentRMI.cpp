#include "applicationsharing/WindowContentRMI.h"

#include "presentation/CppTypeInfo.h"

namespace service {

const sl::TypeInfo* WindowContentRMI::getStaticTypeInfo()
{
    static const sl::TypeInfo record("service::WindowContentRMI", sl::TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
    return &record;
}

void WindowContentRMI::UpdateServerRegion(const hx::Point&, const hx::Region&, hx::Rectlist&, const hx::Region&,
                                          unsigned int, const ColorFilterZozAdapter&, bool)
{
}

bool WindowContentRMI::BroadcastDelta(const hx::StatBitArray&, const hx::StatBitArray*, const hx::StatBitArray&)
{
    return false;
}

void WindowContentRMI::ConnectServerEvents(ExportInterface&, const SmartPtr<SharedClientControl>&) {}

void WindowContentRMI::UpdatePaintingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                            unsigned int, const ColorFilterZozAdapter&, bool)
{
}

hx::ErrorID WindowContentRMI::Paint(hx::Bitmap&, bool) { return hx::dl_ServiceNotSupported; }

void WindowContentRMI::ConnectPaintingEvents(ExportInterface&) {}

void WindowContentRMI::UpdateRecordingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                             unsigned int, const ColorFilterZozAdapter&, bool)
{
}

void WindowContentRMI::ConnectRecordingEvents(ExportInterface&) {}

} // namespace service
