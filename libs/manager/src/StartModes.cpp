#include "StartModes.h"

#include "command_line/CommandLine.h"
#include "log/FullLog.h"

#include <sstream>

namespace quvenal {

#define QUVENAL_ENTRY(name) {static_cast<int32_t>(name), #name}

const hx::EnumNames& enumNames(MelkoStartMode)
{
    static const hx::EnumNames names(
        "MelkoStartMode",
        {QUVENAL_ENTRY(AsApplication), QUVENAL_ENTRY(AsMockupForSupport), QUVENAL_ENTRY(AsMockupForHost),
         QUVENAL_ENTRY(AsClient), QUVENAL_ENTRY(AsLiftRightsForClient), QUVENAL_ENTRY(AsHost),
         QUVENAL_ENTRY(AsLedrona), QUVENAL_ENTRY(AsService), QUVENAL_ENTRY(AsRemoteProclDllSetup),
         QUVENAL_ENTRY(AsRemoteHostConfigurator), QUVENAL_ENTRY(AsHostConfigurator), QUVENAL_ENTRY(AsRunAs),
         QUVENAL_ENTRY(AsPsExec), QUVENAL_ENTRY(AsBrowserSupport), QUVENAL_ENTRY(AsServiceRestarter)});
    return names;
}

const hx::EnumNames& enumNames(UsageMode)
{
    static const hx::EnumNames names("UsageMode", {QUVENAL_ENTRY(UndefinedUsagemode), QUVENAL_ENTRY(FromMemStick),
                                                   QUVENAL_ENTRY(FromInternet), QUVENAL_ENTRY(Incognito)});
    return names;
}

const hx::EnumNames& enumNames(PrivilegeOfProcess)
{
    static const hx::EnumNames names(
        "PrivilegeOfProcess",
        {QUVENAL_ENTRY(STARTED_AS_SERVICE), QUVENAL_ENTRY(SHUTDOWN_ALL_INSTANCES),
         QUVENAL_ENTRY(STARTED_BY_SERVICE_AS_INTERACTIVE), QUVENAL_ENTRY(STARTED_BY_SERVICE_AS_NON_INTERACTIVE),
         QUVENAL_ENTRY(STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE), QUVENAL_ENTRY(STARTED_BY_USER_AS_INTERACTIVE),
         QUVENAL_ENTRY(UNDEFINED_PRIVILEGE_MODE)});
    return names;
}

#undef QUVENAL_ENTRY

const hx::EnumNameTable& MelkoStartMode2String()
{
    return enumNames(MelkoStartMode{}).table();
}

const hx::EnumNameTable& UsageMode2String()
{
    return enumNames(UsageMode{}).table();
}

const hx::EnumNameTable& PrivilegesOfProcess2String()
{
    return enumNames(PrivilegeOfProcess{}).table();
}

bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege)
{
    return privilege == STARTED_BY_SERVICE_AS_INTERACTIVE || privilege == STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

std::string CreateStartArgument(MelkoStartMode mode, const std::string& arguments)
{
    std::ostringstream text;
    text << " --" << START_MODE << " " << mode << " " << arguments;
    if (hx::commandLineInterface* global = hx::commandLineInterface::globalInstance())
        text << hx::FullLog::getStartArgument(*global);
    return text.str();
}

} // namespace quvenal
