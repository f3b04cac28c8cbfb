#pragma once
// This process's own published OS-session resource: on creation it asks the distributed-object
// repository for a new "WindowsSessionResource", which is published at once; the process's
// user objects give its address as their resource identity. The resource stays empty in an
// isolated repository or while no creator serves that type word. A local singleton of the
// main thread; the resource goes with the object.

#include "domainmodel/DomainObject.h"
#include "domainmodel/resource/WindowsSessionResource.h"

namespace application::dm {

class LocalWindowsSessionResource : public DomainObjectTraits<1> {
public:
    static std::string type() { return "LocalWindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;

    const SmartPtr<WindowsSessionResource>& resource() const { return mResource; }

private:
    SmartPtr<WindowsSessionResource> mResource;
};

} // namespace application::dm
