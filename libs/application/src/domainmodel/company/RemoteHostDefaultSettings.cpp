#include "domainmodel/company/RemoteHostDefaultSettings.h"

#include "Reflection.h"
#include "domainmodel/values/RecordVersion.h"
#include "security/SecurityService.h"

namespace application::dm {

namespace {

using PairProperty = sl::RpcProperty<RemoteHostDefaultSettings::PasswordPair>;

} // namespace

SmartPtr<RemoteHostDefaultSettings> RemoteHostDefaultSettings::createDefault()
{
    return SmartPtr<RemoteHostDefaultSettings>(new RemoteHostDefaultSettings);
}

RemoteHostDefaultSettings::PasswordPair RemoteHostDefaultSettings::pairOf(const std::string& password)
{
    return password.empty() ? PasswordPair() : ::service::SecurityService::encryptPswd(password);
}

RemoteHostDefaultSettings::PasswordPair RemoteHostDefaultSettings::withoutEmptyPassword(const PasswordPair& pair)
{
    return ::service::SecurityService::verifyPswd(pair, "") ? PasswordPair() : pair;
}

bool RemoteHostDefaultSettings::verifies(const PasswordPair& pair, const std::string& password)
{
    return !password.empty() && ::service::SecurityService::verifyPswd(withoutEmptyPassword(pair), password);
}

void RemoteHostDefaultSettings::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "RemoteHostDefaultSettings");
    message.WriteString(getVersion());
    message.WriteBool(hotKeyDeactivated);
    message.WriteBool(adHocSessionForbidden);
    message.WriteBool(useSettingsPassword);
    PairProperty::serialize(message, const_cast<PasswordPair*>(&settingsPassword));
    PairProperty::serialize(message, const_cast<PasswordPair*>(&accessPassword));
    message.WriteBool(fileTransferDeactivated);
    message.WriteBool(automaticRemoteHostUpdate);
}

void RemoteHostDefaultSettings::deserialize(sl::Message& message)
{
    RemoteHostDefaultSettings read;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        const melko::VersionInfo recordVersion = melko::VersionInfo::createMinVersion(version);
        message.ReadBool(read.hotKeyDeactivated);
        message.ReadBool(read.adHocSessionForbidden);
        message.ReadBool(read.useSettingsPassword);
        PairProperty::deserialize(&read.settingsPassword, message);
        PairProperty::deserialize(&read.accessPassword, message);
        if (versionReaches(recordVersion, "1.1")) {
            message.ReadBool(read.fileTransferDeactivated);
            message.ReadBool(read.automaticRemoteHostUpdate);
        }
    }
    read.settingsPassword = withoutEmptyPassword(read.settingsPassword);
    read.accessPassword = withoutEmptyPassword(read.accessPassword);
    *this = read;
}

} // namespace application::dm
