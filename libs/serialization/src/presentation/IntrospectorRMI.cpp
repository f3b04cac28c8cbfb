// The remotable face of the introspection service.

#include "presentation/IntrospectorRMI.h"

namespace sl::presentation {

const std::string IntrospectorRMI::IntrospectorSingletonInstanceName = "IntrospectorRMI";

IntrospectorRMI::IntrospectorRMI() : IExternizable(hx::Empty()), mObjectRepository(new SerializableObjectInfo)
{
    setZozPathElements(IntrospectorSingletonInstanceName);
}

IntrospectorRMI::~IntrospectorRMI()
{
    mObjectRepository->Clear();
}

void IntrospectorRMI::describe(ClassDescription<IntrospectorRMI>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_INTERFACE);
    c.method<&IntrospectorRMI::SetUpdatePeriodRequest>("SetUpdatePeriodRequest", AddressLabel::REQUEST);
    c.method<&IntrospectorRMI::OnSetUpdatePeriodEvent>("OnSetUpdatePeriodEvent", AddressLabel::EVENT);
    c.property("mObjectRepository", &IntrospectorRMI::mObjectRepository);
    c.property("mUpdatePeriod", &IntrospectorRMI::mUpdatePeriod);
    c.staticProperty("IntrospectorSingletonInstanceName", &IntrospectorSingletonInstanceName);
}

void IntrospectorRMI::SetUpdatePeriodRequest(uint32_t period)
{
    allInvoke(AddressLabel(), &IntrospectorRMI::OnSetUpdatePeriodEvent, period == 0 ? 1u : period);
}

void IntrospectorRMI::OnSetUpdatePeriodEvent(uint32_t period)
{
    mUpdatePeriod = period;
}

} // namespace sl::presentation
