#pragma once
// What a process is started for (start mode), from where it runs (usage mode) and in which
// role and with which rights (privilege), with the option names the start-up shares.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace quvenal {

enum MelkoStartMode : int32_t {
    AsApplication = 0x1,
    AsMockupForSupport = 0x2,
    AsMockupForHost = 0x4,
    AsClient = 0x8,
    AsLiftRightsForClient = 0x10,
    AsHost = 0x20,
    AsLedrona = 0x40,
    AsService = 0x80,
    AsRemoteProclDllSetup = 0x100,
    AsRemoteHostConfigurator = 0x2000,
    AsHostConfigurator = 0x4000,
    AsRunAs = 0x10000,
    AsPsExec = 0x20000,
    AsBrowserSupport = 0x100000,
    AsServiceRestarter = 0x400000,
};

enum UsageMode : int32_t { UndefinedUsagemode = 0, FromMemStick = 1, FromInternet = 2, Incognito = 3 };

enum PrivilegeOfProcess : int32_t {
    STARTED_AS_SERVICE = 0,
    SHUTDOWN_ALL_INSTANCES = 1,
    STARTED_BY_SERVICE_AS_INTERACTIVE = 2,
    STARTED_BY_SERVICE_AS_NON_INTERACTIVE = 3,
    STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE = 4,
    STARTED_BY_USER_AS_INTERACTIVE = 5,
    UNDEFINED_PRIVILEGE_MODE = 6,
};

// The name tables of the three enumerations.
const hx::EnumNames& enumNames(MelkoStartMode);
const hx::EnumNames& enumNames(UsageMode);
const hx::EnumNames& enumNames(PrivilegeOfProcess);
const hx::EnumNameTable& MelkoStartMode2String();
const hx::EnumNameTable& UsageMode2String();
const hx::EnumNameTable& PrivilegesOfProcess2String();

HX_ENUM_STREAM_OPERATORS(MelkoStartMode)
HX_ENUM_STREAM_OPERATORS(UsageMode)
HX_ENUM_STREAM_OPERATORS(PrivilegeOfProcess)

// True for the privileges of a process the installed service started (the Rareri-Doza role).
bool hasRemoteHostPrivilege(PrivilegeOfProcess privilege);
// " --StartMode <mode> <arguments>" followed by the logging options of this process.
std::string CreateStartArgument(MelkoStartMode mode, const std::string& arguments);

constexpr const char* START_MODE = "StartMode";
constexpr const char* USAGE_MODE = "UsageMode";
constexpr const char* UDPATE_INFO_URL = "updateInfo";
constexpr const char* PRODUCT_ID = "ProductID";
constexpr const char* GATEWAY_SERVER = "gateway";
constexpr const char* cAccessPassword = "setAccessPassword";
constexpr const char* cSettingsDialogPassword = "setSettingsDialogPassword";
constexpr const char* cEnablePasswordForSettingsDialog = "enableUsePasswordForSettingsDialog";
constexpr const char* cDisablePasswordForSettingsDialog = "disableUsePasswordForSettingsDialog";
constexpr const char* cCurrentProductid = "18";
constexpr const char* cGlobalServiceChannelName = "melkoService 1_5";
constexpr const char* cDefaultFlashMinVersion = "10.2.0.0";
constexpr const char* cMelkoSharedConfiguration = "SharedConfig";
constexpr MelkoStartMode DefaultStartMode = AsApplication;
constexpr const char* CurrentToolDirectory = "%current_tool_directory%";
constexpr const char* ToolDirectory = "%tool_directory%";
constexpr const char* DefaultCompanyName = "quvenal";
constexpr const char* DefaultProductName = "melko";
// The folder of the maker below the shared and the per-user storage folders.
constexpr const char* MakerFolder = DefaultCompanyName;

} // namespace quvenal
