#include "transport/ConnectionSettings.h"

#include "command_line/CommandLine.h"
#include "presentation/Message.h"

#include <ostream>

// Entries are written qualified; the table keeps the bare names.
#define SL_ACCESS_ENTRY(value) {CONNECTION_SETTINGS::value, "CONNECTION_SETTINGS::" #value}

namespace sl {
namespace {

constexpr const char* kOptionName = "ConnectionSettings";

// Registers the option with its ten argument prototypes.
void registerOption(hx::commandLineInterface& commandLine)
{
    const hx::cLArgString text("");
    const hx::cLArgEnum mode(UNDEFINED_MODE, {{"DIRECT_CONNECTION", DIRECT_CONNECTION},
                                              {"DIRECT_SSL", DIRECT_SSL},
                                              {"HTTP_GET", HTTP_GET},
                                              {"HTTP_POST", HTTP_POST},
                                              {"PROXY_SSL", PROXY_SSL}});
    const hx::cLArgEnum auth(AUTH_UNKNOWN, {{"AUTH_UNKNOWN", AUTH_UNKNOWN},
                                            {"AUTH_BASIC", AUTH_BASIC},
                                            {"AUTH_NONE", AUTH_NONE},
                                            {"AUTH_NTLM", AUTH_NTLM},
                                            {"AUTH_NTLM_SSPI", AUTH_NTLM_SSPI},
                                            {"AUTH_NOT_SUPPORTED", AUTH_NOT_SUPPORTED}});
    const hx::cLArgString zero("0");
    commandLine.addArgument(kOptionName, "a help for this command info is only available in the debug version.\n",
                            hx::CL_NONE, text, mode, text, text, text, text, text, auth, zero, text);
}

} // namespace

int CONNECTION_SETTINGS::clRegisteredInstances = 0;

const hx::EnumNames& enumNames(CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE)
{
    static const hx::EnumNames names(
        "CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE",
        {SL_ACCESS_ENTRY(INTERNET_CONNECTION), SL_ACCESS_ENTRY(LOCAL_NETWORK_CONNECTION),
         SL_ACCESS_ENTRY(LOCAL_FLASH_CONNECTION), SL_ACCESS_ENTRY(LOCAL_IPC_CONNECTION),
         SL_ACCESS_ENTRY(GLOBAL_IPC_CONNECTION), SL_ACCESS_ENTRY(ACCESS_UNKNOWN),
         SL_ACCESS_ENTRY(NUMBER_CHANNEL_ACCESS_TYPES)});
    return names;
}

CONNECTION_SETTINGS::~CONNECTION_SETTINGS() = default;

bool CONNECTION_SETTINGS::InitializeFromCommandLine(int occurrence)
{
    hx::commandLineInterface* commandLine = hx::commandLineInterface::globalInstance();
    if (commandLine == nullptr) // no command line was given to the process: start an empty one
        commandLine = hx::commandLineInterface::globalInstancePtr(nullptr, "", 0, nullptr);
    hx::threading::LockableGuard guard(commandLine);
    if (clRegisteredInstances == 0)
        registerOption(*commandLine);
    ++clRegisteredInstances;
    if (commandLine->getArgumentList(kOptionName, occurrence) == nullptr)
        return false;
    mChannelAccessType = INTERNET_CONNECTION;
    return true;
}

bool CONNECTION_SETTINGS::operator==(const CONNECTION_SETTINGS& other) const
{
    return mChannelAccessType == other.mChannelAccessType && mSessionIdType == other.mSessionIdType
        && mPredefSessionId == other.mPredefSessionId && mLocalVersion == other.mLocalVersion
        && mSystemInfo == other.mSystemInfo && mRole == other.mRole && mApplicationId == other.mApplicationId
        && mSessionId == other.mSessionId && mServerId == other.mServerId && mReservedFlag == other.mReservedFlag
        && mReservedBytes == other.mReservedBytes && mLoginName == other.mLoginName
        && mLoginPassword == other.mLoginPassword && mNetworkSettings.mMode == other.mNetworkSettings.mMode
        && mNetworkSettings.mProxy.equals(other.mNetworkSettings.mProxy)
        && mNetworkSettings.mUrl.equals(other.mNetworkSettings.mUrl);
}

void CONNECTION_SETTINGS::serialize(Message& message) const
{
    message.WriteUnsignedInt(static_cast<uint32_t>(mChannelAccessType));
    message.WriteString(mLoginName);
    message.WriteString(mLoginPassword);
    message.WriteUnsignedInt(static_cast<uint32_t>(mSessionIdType));
    message.WriteString(mPredefSessionId);
    message.WriteString(mLocalVersion);
    message.WriteString(mSystemInfo);
    message.WriteUnsignedInt(static_cast<uint32_t>(mRole));
    message.WriteUnsignedInt(static_cast<uint32_t>(mApplicationId));
    message.WriteString(mSessionId);
    message.WriteUnsignedLong(static_cast<uint64_t>(mServerId));
}

ISerializable* CONNECTION_SETTINGS::deserialize(Message& message)
{
    unsigned int accessType = 0, sessionIdType = 0, role = 0, applicationId = 0;
    unsigned long serverId = 0;
    std::string loginName, loginPassword, predefSessionId, localVersion, systemInfo, sessionId;
    message.ReadUnsignedInt(accessType);
    message.ReadString(loginName);
    message.ReadString(loginPassword);
    message.ReadUnsignedInt(sessionIdType);
    message.ReadString(predefSessionId);
    message.ReadString(localVersion);
    message.ReadString(systemInfo);
    message.ReadUnsignedInt(role);
    message.ReadUnsignedInt(applicationId);
    message.ReadString(sessionId);
    message.ReadUnsignedLong(serverId);

    mChannelAccessType = static_cast<CHANNEL_ACCESS_TYPE>(accessType);
    mLoginName = std::move(loginName);
    mLoginPassword = std::move(loginPassword);
    mSessionIdType = static_cast<int32_t>(sessionIdType);
    mPredefSessionId = std::move(predefSessionId);
    mLocalVersion = std::move(localVersion);
    mSystemInfo = std::move(systemInfo);
    mRole = static_cast<int32_t>(role);
    mApplicationId = static_cast<int32_t>(applicationId);
    mSessionId = std::move(sessionId);
    mServerId = static_cast<int64_t>(serverId);
    return this;
}

std::ostream& operator<<(std::ostream& os, const CONNECTION_SETTINGS& settings)
{
    os << "  channel access type : " << settings.mChannelAccessType << std::endl;
    os << "  session id type     : " << settings.mSessionIdType << std::endl;
    os << "  predef session id   : " << settings.mPredefSessionId << std::endl;
    os << "  local version       : " << settings.mLocalVersion << std::endl;
    os << "  system info         : " << settings.mSystemInfo << std::endl;
    os << "  role                : " << settings.mRole << std::endl;
    os << "  application id      : " << settings.mApplicationId << std::endl;
    os << "  session id          : " << settings.mSessionId << std::endl;
    os << "  server id           : " << settings.mServerId << std::endl;
    os << "  login               : " << settings.mLoginName << std::endl;
    os << "  passwd              : (removed)" << std::endl;
    os << ' ' << std::string(50, '_') << std::endl;
    os << "  network settings    : " << std::endl;
    os << settings.mNetworkSettings << std::endl;
    return os;
}

} // namespace sl
