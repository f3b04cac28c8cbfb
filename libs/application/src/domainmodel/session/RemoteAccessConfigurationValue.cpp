#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "Reflection.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/RecordVersion.h"
#include "log/FullLog.h"
#include "presentation/Message.h"

#include <exception>

namespace application::dm {

namespace {

using CommentsProperty = sl::RpcProperty<SessionComments::Entries>;

constexpr uint32_t cRemoteAccess = 0;
constexpr uint32_t cPresentation = 1;

SmartPtr<RemoteAccessConfigurationValue> fromSettings(uint32_t startKind, const CompanyAccount& company,
                                                      const Supporter& supporter, const Configuration& config)
{
    SmartPtr<RemoteAccessConfigurationValue> value(new RemoteAccessConfigurationValue);
    const CompanyAccount::SupporterRoles roles = supporter.supporterRole();
    value->startKind = startKind;
    value->recordingHidden = !company.getHintGuestOnSessionRecording();
    value->automaticRecordingStart = company.isAutomaticRecordingStart();
    value->askForSupportPermissionByGuest = company.askForSupportPermissionByGuest();
    value->ioDevicePolicy = company.ioDevicePolicy();
    value->sessionEndPolicy = static_cast<uint32_t>(company.sessionEndPolicy());
    value->showTaxameter = company.shouldTaxameterBeShown();
    value->sessionStartCommentsRequested = company.areSessionStartCommentsRequested(roles);
    value->sessionEndCommentsRequested = company.areSessionEndCommentsRequested(roles);
    value->firstGuestEnterCommentsRequested = company.areFirstGuestEnterCommentsRequested(roles);
    value->sessionLogPath = company.sessionLogPathForSupporter(roles);
    value->generateReport = company.hasToGeneratedReport();
    value->automaticActivateTLX = config.getAutomaticActivateTLX();
    value->closeSessionIfLastClientHasLeft = config.closeSessionIfLastClientHasLeft();
    value->sessionComments = config.getSessionComments();
    value->useSessionPassword = company.useSessionPassword();
    value->minimizeClientModuleAtEnterSession = config.minimizeClientModuleAtEnterSession();
    value->minimizeRH_ModuleAtEnterSession = config.minimizeRH_ModuleAtEnterSession();
    return value;
}

// The groups of fields a record of that version has, in writing order.
void readFields(sl::Message& message, const melko::VersionInfo& version, RemoteAccessConfigurationFields& read)
{
    message.ReadUnsignedInt(read.startKind);
    message.ReadBool(read.recordingHidden);
    message.ReadUnsignedInt(read.ioDevicePolicy);
    message.ReadUnsignedInt(read.sessionEndPolicy);
    message.ReadBool(read.showTaxameter);
    message.ReadBool(read.askForSupportPermissionByGuest);
    if (versionReaches(version, "1.1")) {
        message.ReadBool(read.sessionStartCommentsRequested);
        message.ReadBool(read.sessionEndCommentsRequested);
        message.ReadBool(read.firstGuestEnterCommentsRequested);
        message.ReadString(read.sessionLogPath);
        message.ReadBool(read.automaticActivateTLX);
        message.ReadBool(read.generateReport);
        CommentsProperty::deserialize(static_cast<SessionComments::Entries*>(&read.sessionComments), message);
        message.ReadBool(read.useSessionPassword);
    }
    if (versionReaches(version, "1.2"))
        message.ReadBool(read.closeSessionIfLastClientHasLeft);
    if (versionReaches(version, "1.3")) {
        message.ReadBool(read.minimizeClientModuleAtEnterSession);
        message.ReadBool(read.minimizeRH_ModuleAtEnterSession);
    }
}

} // namespace

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createWithDefaults()
{
    return SmartPtr<RemoteAccessConfigurationValue>(new RemoteAccessConfigurationValue);
}

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForRemoteAccess(
    const SmartPtr<CompanyAccount>& company, const SmartPtr<Supporter>& supporter, const SmartPtr<Configuration>& config)
{
    return fromSettings(cRemoteAccess, *company, *supporter, *config);
}

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForRemoteAccess(
    const SmartPtr<CompanyAccount>& company, const SmartPtr<Supporter>& supporter,
    const SmartPtr<AssignedComputer>& computer, const SmartPtr<Configuration>& config)
{
    SmartPtr<RemoteAccessConfigurationValue> value = fromSettings(cRemoteAccess, *company, *supporter, *config);
    value->ioDevicePolicy = static_cast<uint32_t>(computer->ioDevicesPolicy);
    value->sessionEndPolicy = static_cast<uint32_t>(computer->sessionEndPolicy);
    return value;
}

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForPresentation(
    const SmartPtr<CompanyAccount>& company, const SmartPtr<Supporter>& supporter, const SmartPtr<Configuration>& config)
{
    return fromSettings(cPresentation, *company, *supporter, *config);
}

void RemoteAccessConfigurationValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, type().c_str());
    message.WriteString(getVersion());
    message.WriteUnsignedInt(startKind);
    message.WriteBool(recordingHidden);
    message.WriteUnsignedInt(ioDevicePolicy);
    message.WriteUnsignedInt(sessionEndPolicy);
    message.WriteBool(showTaxameter);
    message.WriteBool(askForSupportPermissionByGuest);
    message.WriteBool(sessionStartCommentsRequested);
    message.WriteBool(sessionEndCommentsRequested);
    message.WriteBool(firstGuestEnterCommentsRequested);
    message.WriteString(sessionLogPath);
    message.WriteBool(automaticActivateTLX);
    message.WriteBool(generateReport);
    CommentsProperty::serialize(message, const_cast<SessionComments::Entries*>(
                                             static_cast<const SessionComments::Entries*>(&sessionComments)));
    message.WriteBool(useSessionPassword);
    message.WriteBool(closeSessionIfLastClientHasLeft);
    message.WriteBool(minimizeClientModuleAtEnterSession);
    message.WriteBool(minimizeRH_ModuleAtEnterSession);
}

bool RemoteAccessConfigurationValue::deserialize(sl::Message& message)
{
    RemoteAccessConfigurationFields read = *this;
    try {
        sl::Message::ReadComplexType complex(message);
        std::string version;
        message.ReadString(version);
        readFields(message, melko::VersionInfo::createMinVersion(version), read);
    } catch (const std::exception& error) {
        hx::FullLog(hx::LogError) << "remote-access configuration not read: " << error.what();
        return false;
    }
    static_cast<RemoteAccessConfigurationFields&>(*this) = read;
    return true;
}

} // namespace application::dm
