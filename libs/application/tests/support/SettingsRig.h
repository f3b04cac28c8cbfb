#pragma once
// Fixture of the settings page tests: the real configuration over stores in private folders
// (the user's config folder and the shared root), made on the calling (GUI) thread by an
// isolated repository with a product role and a desired connection the test chooses.

#include "command_line/CommandLine.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/ProductRole.h"
#include "presentation/settings/SettingsDialogs.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <type_traits>

namespace test_support {

class SettingsRig {
public:
    static constexpr const char* cApplication = "settings_test";

    explicit SettingsRig(::service::ServiceRepository* services = nullptr)
        : mCommandLine("", nullptr, false), mServices(services)
    {
        setenv("MELKO_SHARED_ROOT", mShared.path().c_str(), 1);
        QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
        QCoreApplication::setApplicationName(cApplication);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(mUser.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(mUser.path()));
    }
    ~SettingsRig() { drop(); }

    // Makes the repository with the configuration, of ConfigurationType (the real one or a test's
    // subclass of it); DesiredConnectionType is registered as the desired connection when it is
    // given.
    template <class DesiredConnectionType = void, class ConfigurationType = application::dm::Configuration_w_Qt>
    void create(melko::COMPONENT_ROLE role = melko::remoteHost)
    {
        drop();
        mObjects.reset(application::service::DO_Repository::createIsolated_Repository(mServices));
        auto& creator = mObjects->localRepository().creator();
        creator.registerType<application::dm::ProductRole>();
        creator.registerType<ConfigurationType>();
        if constexpr (!std::is_void_v<DesiredConnectionType>)
            creator.registerType<DesiredConnectionType>();
        mObjects->localRepository().add(
            mObjects->createLocalSingleton<application::dm::ProductRole>(role, quvenal::UndefinedUsagemode));
        mConfig = mObjects->createLocalSingleton<ConfigurationType>(
            &mCommandLine, application::dm::UserStorage::create(application::dm::StorageMode(3)),
            application::dm::GlobalStorage::create(application::dm::StorageMode(1)));
        mObjects->localRepository().add(mConfig);
    }
    void drop()
    {
        mConfig.reset();
        mObjects.reset();
    }

    application::dm::Configuration_w_Qt& config() { return *mConfig; }
    application::service::DO_Repository& objects() { return *mObjects; }
    std::string remoteHostFile() const
    {
        return mShared / (std::string(SettingsPersister::cOrganisation) + "/" + cApplication + ".ini");
    }

private:
    TempFolder mUser;
    TempFolder mShared;
    EnvGuard mSharedGuard{"MELKO_SHARED_ROOT"};
    hx::commandLineInterface mCommandLine;
    ::service::ServiceRepository* mServices;
    std::unique_ptr<application::service::DO_Repository> mObjects;
    SmartPtr<application::dm::Configuration_w_Qt> mConfig;
};

// Deletes the settings dialogs a test left open. Deleting a dialog deletes the windows it owns,
// so each is held by a guard first.
inline void deleteOpenSettingsDialogs()
{
    std::vector<QPointer<SettingsBaseDialog>> open;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<SettingsBaseDialog*>(top))
            open.emplace_back(dialog);
    for (const QPointer<SettingsBaseDialog>& dialog : open)
        delete dialog.data();
}

} // namespace test_support
