#include "system_info/SystemInfoClientServiceImpl.h"

#include "system_info/NotImplementedAnswer.h"

namespace service {

void SystemInfoClientServiceImpl::showSystemInfo(const std::string&, const Failure& failure)
{
    postNotImplemented(*this, failure);
}

} // namespace service
