#pragma once
// The remotable face of an RPC server's introspection service, registered in every server as
// "IntrospectorRMI": its state is the mirror of the server's objects and the refresh period.
// A subscriber's copy is a plain IntrospectorRMI that applies the period events and the
// mirror events of its records; the home is the IntrospectorServer.
//
// Threads: remote calls run where the RPC server delivers them. Reference counted.

#include "presentation/IExternizable.h"
#include "presentation/SerializableObjectInfo.h"

#include <cstdint>
#include <string>

namespace sl::presentation {

class IntrospectorRMI : public IExternizable {
    SL_REFLECTED_CLASS(IntrospectorRMI, "sl::presentation::IntrospectorRMI")
public:
    static const std::string IntrospectorSingletonInstanceName;
    // The refresh period a service starts with, in units of 100 ms.
    static constexpr uint32_t cDefaultUpdatePeriod = 10;

    IntrospectorRMI();
    ~IntrospectorRMI() override;
    static void describe(ClassDescription<IntrospectorRMI>& c);

    // At the home: a period of 0 becomes 1; the period event goes to every subscriber and
    // runs here.
    virtual void SetUpdatePeriodRequest(uint32_t period);
    virtual void OnSetUpdatePeriodEvent(uint32_t period);

    uint32_t updatePeriod() const { return mUpdatePeriod; }
    // The root of the mirror; never null.
    const SmartPtr<SerializableObjectInfo>& objectRepository() const { return mObjectRepository; }

protected:
    SmartPtr<SerializableObjectInfo> mObjectRepository;
    uint32_t mUpdatePeriod = cDefaultUpdatePeriod;
};

} // namespace sl::presentation
