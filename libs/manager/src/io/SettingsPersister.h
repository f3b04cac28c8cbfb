#pragma once
// SettingsPersister: a Qt settings store chosen by place: per user, shared by all products of
// the platform, for all users of the computer, or system-wide. Keys are Latin-1 byte strings.

#include "StartModes.h"

#include <QSettings>
#include <QVariant>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class SettingsPersister : public QSettings {
public:
    using Ptr = boost::shared_ptr<SettingsPersister>;

    // Organisation of the store shared by all products and of the application base.
    static const char* const cOrganisation;
    // The maker's company: organisation of the all-users store.
    static const char* const cCompanyName;

    SettingsPersister(QSettings::Format format, QSettings::Scope scope);
    SettingsPersister(QSettings::Format format, QSettings::Scope scope, const char* organisation,
                      const char* application);
    SettingsPersister(const char* organisation, const char* application);
    explicit SettingsPersister(const char* organisation);
    // The store in that file.
    SettingsPersister(const QString& fileName, QSettings::Format format);
    ~SettingsPersister() override;

    static Ptr createWithinQuvenalShared();
    // Both user factories open the same per-user store; the folder is not used here.
    static Ptr createUserSettingsBesideApp(const std::string& folder);
    static Ptr createUserSettingsInRegistry();
    // The all-users store below the system-scope folder; creates its folder and an empty file
    // when missing, readable by every user and writable by its owner.
    static Ptr createAllUserSettings(const char* name);
    static Ptr createSystemSettings();
    // Puts the system-scope stores below the shared root (hx::io::sharedRootDirectory).
    static void useSharedRootForSystemScope();

    void setValue(const std::string& key, const QVariant& value);
    bool hasValue(const std::string& key) const;
    // Each reader answers the fallback for a missing key and for a value that does not convert.
    std::string valueAsString(const std::string& key, const std::string& fallback) const;
    int32_t valueAsInt(const std::string& key, int32_t fallback) const;
    uint32_t valueAsUInt(const std::string& key, uint32_t fallback) const;
    // "true"/"false" (any case) or a whole number; anything else gives the fallback.
    bool valueAsBool(const std::string& key, bool fallback) const;

    // Keys used while it lives are relative to the group.
    class Group {
    public:
        Group(SettingsPersister& store, const std::string& name);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        SettingsPersister& mStore;
    };
};
