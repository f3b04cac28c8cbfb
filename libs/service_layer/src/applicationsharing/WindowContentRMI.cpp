/*
 * Supplies the neutral end of the content classes: derived layers such as the vector content
 * override single operations, and a call they leave alone lands here. A caller first asks for an
 * ability and then runs the matching pass; running the pass anyway changes nothing. The out
 * parameters of the region passes keep the value they came with.
 */
#include "applicationsharing/WindowContentRMI.h"

#include "applicationsharing/WindowManagerRMI.h"

namespace service {

WindowContentRMI::WindowContentRMI() { addLifeCycleMark(cContentConstructedMark); }

WindowContentRMI::~WindowContentRMI()
{
    // Derived destructors run before this one, so their marks are already set when this one is
    // added.
    addLifeCycleMark(cContentDestroyedMark);
    // A slot must not run into members that are about to go.
    disconnect_all();
}

void WindowContentRMI::describe(sl::ClassDescription<WindowContentRMI>& c)
{
    c.base<sl::IExternizable>();
    window_manager::addBehaviour(c.record(), sl::IS_INTERFACE);
    // Static because the record is handed its address, which has to stay valid after this call.
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "WindowContentRMI", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
    // Answers a pointer into this process: no peer can make use of it.
    c.method<&WindowContentRMI::getRecordingStreamSourceLCI>("getRecordingStreamSourceLCI",
                                                             sl::AddressLabel::PRIVATE, 0);
    c.property("mDebugName", &WindowContentRMI::mDebugName);
}

unsigned int WindowContentRMI::GetCacheSize() const { return 0; }

// Not even an object compared with itself is equal here, so a class with comparable content must
// override this.
bool WindowContentRMI::equals(const WindowContentRMI&) const { return false; }

hx::ErrorID WindowContentRMI::HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }

void WindowContentRMI::ConnectPaintingEvents(ExportInterface&) {}

// `covered` stays as it came, so a content that paints nothing hides no window behind it.
void WindowContentRMI::UpdatePaintingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                            unsigned int, const ColorFilterZozAdapter&, bool)
{
}

hx::ErrorID WindowContentRMI::Paint(hx::Bitmap&, bool) { return hx::dl_ServiceNotSupported; }

const void* WindowContentRMI::CreateCGImage() { return nullptr; }

bool WindowContentRMI::HasRecordingAbilities() const { return false; }

void WindowContentRMI::ConnectRecordingEvents(ExportInterface&) {}

void WindowContentRMI::UpdateRecordingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                             unsigned int, const ColorFilterZozAdapter&, bool)
{
}

hx::ErrorID WindowContentRMI::RecordFrame(bool) { return hx::dl_ServiceNotSupported; }

hx::ErrorID WindowContentRMI::HasServerAbilities() const { return hx::dl_ServiceNotSupported; }

void WindowContentRMI::ConnectServerEvents(ExportInterface&, const SmartPtr<SharedClientControl>&) {}

void WindowContentRMI::UpdateServerRegion(const hx::Point&, const hx::Region&, hx::Rectlist&, const hx::Region&,
                                          unsigned int, const ColorFilterZozAdapter&, bool)
{
}

bool WindowContentRMI::BroadcastDelta(const hx::StatBitArray&, const hx::StatBitArray*, const hx::StatBitArray&)
{
    // WindowEmfContentProxy answers true in the same situation, so the result does not tell
    // whether something was sent.
    return false;
}

} // namespace service
