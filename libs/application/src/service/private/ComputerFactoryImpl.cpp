#include "service/private/ComputerFactoryImpl.h"

#include "service/private/ComputerRecordAllocation.h"

namespace application::service {

void ComputerFactoryImpl::createOrFindComputer(const Found& found, const Failure& failure)
{
    ComputerRecordAllocation::create(objectRepository())->createOrFindComputer(found, failure);
}

} // namespace application::service
