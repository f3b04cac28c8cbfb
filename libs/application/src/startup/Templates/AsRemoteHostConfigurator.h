#pragma once
// The start template of the headless mode that sets this computer up as a Rareri-Doza: it
// writes the settings given on the command line (server gateway, passwords, preferred company)
// and, when asked to, registers the computer with a company account and takes over the
// company's Rareri-Doza defaults; the outcome goes to the log, then the process ends. Each
// step runs synchronously in the run phase on the main thread and waits, bounded, while the
// thread keeps serving its events and queued calls. Held by the start model for the process's
// life.

#include "StartModes.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/LocalComputerSource.h"
#include "startup/Controller/StartupTemplateBase.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hx {
class commandLineInterface;
}

namespace service {
class ServiceRepository;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {
class CompanyAccount;
class Computer;
class Configuration;
class DM_Builder;
} // namespace application::dm

namespace application::controller {

class AsRemoteHostConfigurator : public StartupTemplateBase {
public:
    static constexpr unsigned int cWaitMs = 20000;
    static constexpr unsigned int cWaitWithoutLimit = 0xFFFFFFFF;

    static constexpr const char* cEnableSettingsPassword = "enableUsePasswordForSettingsDialog";
    static constexpr const char* cDisableSettingsPassword = "disableUsePasswordForSettingsDialog";
    static constexpr const char* cSettingsPassword = "setSettingsDialogPassword";
    static constexpr const char* cPreferredCompany = "preferedCompanyAccount";
    static constexpr const char* cAccessPassword = "setAccessPassword";
    static constexpr const char* cRegisterAtCompany = "registerAtCompanyAccount";
    static constexpr const char* cRemoveRemoteProcDll = "removeRemoteProcDll";

    static unsigned int implements() { return quvenal::AsRemoteHostConfigurator; }
    static SmartPtr<IStartupTemplate> create() { return SmartPtr<IStartupTemplate>(new AsRemoteHostConfigurator); }

    // secrets stands for standard input, where "-" reads a password from; errors for standard
    // error, which names a password that could not be read.
    AsRemoteHostConfigurator(std::istream& secrets, std::ostream& errors);
    AsRemoteHostConfigurator();
    ~AsRemoteHostConfigurator() override;

    void onAppPreInit(hx::ErrorID code, const SmartPtr<StartupModel>& model, const OnResult& onResult) override;
    void onAppInit(hx::ErrorID code, const OnResult& onResult) override;
    void onAppRun(hx::ErrorID code, const OnResult& onResult) override;
    void onAppExit(hx::ErrorID code, const OnResult& onResult) override;

    // Where the computer's server record comes from; without one set before the domain model is
    // built, the model's local computer, which finds or creates the record once connected.
    void setLocalComputer(const SmartPtr<dm::LocalComputerSource>& computer) { mLocalComputer = computer; }

    hx::commandLineInterface& commandLine() const;
    SmartPtr<dm::Configuration> configuration() const;
    std::string firstOption(const char* name) const;
    application::service::DO_Repository* objects() const;
    ::service::ServiceRepository* services() const;

    // The steps of the registration; each waits at most cWaitMs for each answer it needs and
    // stops waiting once the application is asked to exit.
    hx::ErrorID awaitOnlineState(application::service::DO_Repository* objects, ::service::ServiceRepository* services,
                                 unsigned int timeoutMs);
    SmartPtr<dm::CompanyAccount> findCompanyAccount(const dm::CompanyAccountNameIdentity& company,
                                                    application::service::DO_Repository* objects,
                                                    hx::ErrorID& failure);
    hx::ErrorID addMyselfToRemoteHostListOfSupporter(const dm::CompanyAccountNameIdentity& company,
                                                     application::service::DO_Repository* objects);
    hx::ErrorID addMyselfToRemoteHostListOfSupporter(const dm::CompanyAccountNameIdentity& company);
    hx::ErrorID overtakeSupporterDefaultSettingsForRemoteHost(const dm::CompanyAccountNameIdentity& company,
                                                               application::service::DO_Repository* objects);
    hx::ErrorID overtakeSupporterDefaultSettingsForRemoteHost(const dm::CompanyAccountNameIdentity& company);
    // Writes the company's Rareri-Doza defaults into the local configuration (the switch of the
    // settings-dialog password and both password pairs) and into the computer's record.
    static void takeOverCompanyDefaults(const dm::CompanyAccount& account, dm::Configuration& configuration,
                                        dm::Computer& computer);
    // Waits until the server has answered every write of the records the registration
    // changed (sl_TimeOut after cWaitMs), then for one echo round trip.
    hx::ErrorID awaitServerApiCallsAreDone(::service::ServiceRepository* services);
    void dumpResultOfAddingComputer(hx::ErrorID result, const dm::CompanyAccountNameIdentity& company);

    // The outcome of the last registration (0 before one) and its log line.
    hx::ErrorID registrationResult() const { return mRegistrationResult; }
    static std::string outcomeLine(hx::ErrorID result, const std::string& computer, const std::string& company);

private:
    void createDomainModelForRH_Configuration();
    void createAndConfigureRootObjectsForRH_Configuration();
    // melko_InvalidParameter, with nothing written, when a password cannot be read or the
    // settings password is to be switched on without one.
    hx::ErrorID applyOptions();
    // The option's password, if it is given; false when it is given but cannot be read.
    bool readSecret(const char* option, std::optional<std::string>* secret);
    // Whether a settings password is stored once the given one is written: an empty one is
    // dropped and leaves the stored one.
    static bool settingsPasswordWillBeStored(dm::Configuration& config, const std::optional<std::string>& given);
    void registerAtCompanyAccount(std::string companyId);
    // hx_Quit in place of a step's answer once the application is asked to exit (a signal to
    // end the process): the step's waits were cut short, and the steps after it are skipped so
    // that an interrupted run registers nothing more.
    static hx::ErrorID unlessExitRequested(hx::ErrorID stepResult);
    // The computer's record, waited for at most cWaitMs.
    SmartPtr<dm::Computer> awaitComputerObject();
    // True once every write of the changed records has been answered.
    bool writesOfChangedRecordsAnswered() const;
    void onDemolished(hx::ErrorID code, const OnResult& onResult);

    std::istream& mSecrets;
    std::ostream& mErrors;
    SmartPtr<dm::LocalComputerSource> mLocalComputer;
    std::unique_ptr<dm::DM_Builder> mBuilder;
    // The server records the registration changed.
    std::vector<SmartPtr<dm::ServerDO>> mChangedRecords;
    hx::ErrorID mError = hx::NoError;
    hx::ErrorID mRegistrationResult = hx::NoError;
};

} // namespace application::controller
