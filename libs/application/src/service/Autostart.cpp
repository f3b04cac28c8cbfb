#include "service/Autostart.h"

#include "log/FullLog.h"

#include <mutex>

namespace service {

namespace {

std::mutex gLock;

std::vector<Autostart::Call>& calls()
{
    static std::vector<Autostart::Call> recorded;
    return recorded;
}

void record(const Autostart::Call& call)
{
    hx::FullLog(hx::LogWarning) << "autostart not available";
    const std::lock_guard<std::mutex> hold(gLock);
    calls().push_back(call);
}

} // namespace

void Autostart::enableOnce(ServiceRepository*, melko::COMPONENT_ROLE role, const std::string& updateAddress)
{
    record({true, role, updateAddress});
}

void Autostart::disableOnce()
{
    record({false, melko::roleUndefined, std::string()});
}

bool Autostart::isEnabledOnce()
{
    return false;
}

bool Autostart::isAlwaysEnabled()
{
    return false;
}

void Autostart::enableAlways(ServiceRepository*, melko::COMPONENT_ROLE role, const std::string& updateAddress)
{
    record({true, role, updateAddress, true});
}

void Autostart::disableAlways()
{
    record({false, melko::roleUndefined, std::string(), true});
}

std::vector<Autostart::Call> Autostart::recordedCalls()
{
    const std::lock_guard<std::mutex> hold(gLock);
    return calls();
}

void Autostart::forgetRecordedCalls()
{
    const std::lock_guard<std::mutex> hold(gLock);
    calls().clear();
}

} // namespace service
