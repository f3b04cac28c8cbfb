#pragma once
// The rules one session runs by, fixed when the session is made from the supporter's company
// account and the local configuration: remote access or presentation, recording, the
// customer's input devices and what happens at session end, which comments are collected when,
// where the session log goes, report, password, and how the modules behave on entering. It
// travels inside the session's state to every participant and inside archived session entries
// (record "RemoteAccessConfigurationValue", version "1.3"). A local value held by SmartPtr,
// never registered and without identity; used on the session's owner thread, no locks.

#include "domainmodel/DomainObject.h"
#include "domainmodel/config/SessionComments.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class AssignedComputer;
class CompanyAccount;
class Configuration;
class Supporter;

// The fields, apart from the object, so that a reader fills a copy and takes it whole. The
// initial values are those of a configuration made with defaults.
struct RemoteAccessConfigurationFields {
    // 0 remote access, 1 presentation.
    uint32_t startKind = 0;
    // The customer is not told that the session is recorded.
    bool recordingHidden = true;
    // Never written: a value read from a record keeps its own.
    bool automaticRecordingStart = false;
    bool askForSupportPermissionByGuest = false;
    // ComputerIODevicesPolicy flags for the showing user.
    uint32_t ioDevicePolicy = 1;
    uint32_t sessionEndPolicy = 0;
    bool showTaxameter = true;
    bool sessionStartCommentsRequested = false;
    bool sessionEndCommentsRequested = false;
    bool firstGuestEnterCommentsRequested = false;
    std::string sessionLogPath;
    bool generateReport = false;
    bool automaticActivateTLX = false;
    bool closeSessionIfLastClientHasLeft = true;
    // The comment templates of the session.
    SessionComments sessionComments;
    bool useSessionPassword = false;
    bool minimizeClientModuleAtEnterSession = false;
    bool minimizeRH_ModuleAtEnterSession = true;
};

class RemoteAccessConfigurationValue : public DomainObjectTraits<1>, public RemoteAccessConfigurationFields {
public:
    static std::string type() { return "RemoteAccessConfigurationValue"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.3"; }

    static SmartPtr<RemoteAccessConfigurationValue> createWithDefaults();
    // From the company's settings as the supporter sees them and the local configuration;
    // none of the arguments may be null.
    static SmartPtr<RemoteAccessConfigurationValue> createForRemoteAccess(const SmartPtr<CompanyAccount>& company,
                                                                          const SmartPtr<Supporter>& supporter,
                                                                          const SmartPtr<Configuration>& config);
    // A remote access to one of the company's assigned computers: its own IO-device and
    // session-end policies in place of the company's.
    static SmartPtr<RemoteAccessConfigurationValue> createForRemoteAccess(const SmartPtr<CompanyAccount>& company,
                                                                          const SmartPtr<Supporter>& supporter,
                                                                          const SmartPtr<AssignedComputer>& computer,
                                                                          const SmartPtr<Configuration>& config);
    static SmartPtr<RemoteAccessConfigurationValue> createForPresentation(const SmartPtr<CompanyAccount>& company,
                                                                          const SmartPtr<Supporter>& supporter,
                                                                          const SmartPtr<Configuration>& config);

    // Always version "1.3" with every field but automaticRecordingStart.
    void serialize(sl::Message& message) const;
    // Reads the field groups the record's version has; the others keep their values, a newer
    // version reads as "1.3" and the any-version "*" in full. A record that does not read is
    // logged and answers false, the value unchanged.
    bool deserialize(sl::Message& message);
};

} // namespace application::dm
