#pragma once
// Fixture of the configuration tests: a configuration made by an isolated repository on a
// call-queue thread, over stores in private folders (the user's config folder and the shared
// root), with a counter of its change announcements.

#include "command_line/CommandLine.h"
#include "delegate/CallBack.h"
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/ProductRole.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>
#include <memory>
#include <string>

namespace test_support {

struct ConfigurationSetup {
    int userStorage = 3;
    // No product role object when roleUndefined.
    melko::COMPONENT_ROLE role = melko::guest;
    quvenal::UsageMode usage = quvenal::UndefinedUsagemode;
    std::string commandLine;
};

class ConfigurationRig : public hx::delegate::CallBack {
public:
    static constexpr const char* cApplication = "configuration_test";

    // The shared root and the user's config folder in private folders, or in the given ones
    // (shared with other processes).
    explicit ConfigurationRig(const std::string& sharedRoot = std::string(), const std::string& userRoot = std::string())
        : mUserRoot(userRoot.empty() ? mUser.path() : userRoot)
    {
        setenv("MELKO_SHARED_ROOT", sharedRoot.empty() ? mShared.path().c_str() : sharedRoot.c_str(), 1);
        QCoreApplication::setOrganizationName(SettingsPersister::cOrganisation);
        QCoreApplication::setApplicationName(cApplication);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(mUserRoot));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(mUserRoot));
    }
    ~ConfigurationRig() override
    {
        drop();
        disconnect_all();
    }

    // Makes the configuration (after dropping one made before) as the start templates do.
    void create(const ConfigurationSetup& setup = ConfigurationSetup())
    {
        drop();
        mCommandLine.reset(new hx::commandLineInterface(setup.commandLine, nullptr, false));
        mAnnouncements = 0;
        run([&] {
            mObjects.reset(application::service::DO_Repository::createIsolated_Repository(nullptr));
            auto& creator = mObjects->localRepository().creator();
            creator.registerType<application::dm::ProductRole>();
            creator.registerType<application::dm::Configuration_w_Qt>();
            if (setup.role != melko::roleUndefined)
                mObjects->localRepository().add(
                    mObjects->createLocalSingleton<application::dm::ProductRole>(setup.role, setup.usage));
            mConfig = mObjects->createLocalSingleton<application::dm::Configuration_w_Qt>(
                mCommandLine.get(),
                application::dm::UserStorage::create(application::dm::StorageMode(setup.userStorage)),
                application::dm::GlobalStorage::create(application::dm::StorageMode(1)));
            mObjects->localRepository().add(mConfig);
            mConfig->getChangeEvent().connect(this, &ConfigurationRig::onChange);
        });
    }

    // Runs fn on the configuration's thread, then the queue turns its announcements take.
    template <class F> void run(F fn)
    {
        mWorker.run(boost::function<void()>(fn));
        mWorker.run([] {});
        mWorker.run([] {});
    }
    // Announcements since the last call.
    int announcements()
    {
        const int count = mAnnouncements;
        mAnnouncements = 0;
        return count;
    }
    void drop()
    {
        mWorker.run([this] {
            mConfig.reset();
            mObjects.reset();
        });
    }

    application::dm::Configuration_w_Qt& config() { return *mConfig; }
    SmartPtr<application::dm::Configuration_w_Qt> configPtr() { return mConfig; }
    application::service::DO_Repository& objects() { return *mObjects; }
    std::string userFile() const { return mUserRoot + "/" + (std::string(SettingsPersister::cOrganisation) + "/" + cApplication + ".ini"); }
    std::string sharedConfigFile() const { return mUserRoot + "/" + (std::string(SettingsPersister::cOrganisation) + "/SharedConfig.conf"); }
    std::string allUsersFile() const { return mShared / (std::string(SettingsPersister::cCompanyName) + "/melko.ini"); }
    std::string secretsFile() const { return mShared / (std::string(SettingsPersister::cCompanyName) + "/melko-secrets.ini"); }
    std::string remoteHostFile() const { return mShared / (std::string(SettingsPersister::cOrganisation) + "/" + cApplication + ".ini"); }
    const TempFolder& shared() const { return mShared; }
    const std::string& userRoot() const { return mUserRoot; }

private:
    void onChange() { ++mAnnouncements; }

    TempFolder mUser;
    TempFolder mShared;
    const std::string mUserRoot;
    EnvGuard mSharedGuard{"MELKO_SHARED_ROOT"};
    Worker mWorker{"configuration"};
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    std::unique_ptr<application::service::DO_Repository> mObjects;
    SmartPtr<application::dm::Configuration_w_Qt> mConfig;
    int mAnnouncements = 0;
};

} // namespace test_support
