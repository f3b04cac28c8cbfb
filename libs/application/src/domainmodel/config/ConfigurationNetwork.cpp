// The proxy settings of the configuration: the user's choice, the login shared by all users and
// the proxy of the last connection that worked, each one stored ProxySettings XML message.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "domainmodel/config/ProxySettingsXml.h"

namespace application::dm {

namespace {

// A record without a login of its own for the shared login's proxy uses the shared login.
::service::ProxySettings withSharedLogin(::service::ProxySettings settings, const ::service::ProxySettings& shared)
{
    const bool noLogin =
        settings.login.user.empty() && settings.login.password.empty() && settings.login.domain.empty();
    if (settings.addr.host == shared.addr.host && noLogin)
        settings.login = shared.login;
    return settings;
}

} // namespace

::service::ProxySettings Configuration_w_Qt::proxySettingsIn(const SettingsPersister::Ptr& store,
                                                              const std::string& key) const
{
    if (!store || !store->hasValue(key))
        return ::service::ProxySettings();
    return proxySettingsFromXml(store->valueAsString(key, ""));
}

void Configuration_w_Qt::writeProxySettings(const SettingsPersister::Ptr& store, const std::string& key,
                                            const ::service::ProxySettings& settings)
{
    if (!store)
        return;
    const std::string text = proxySettingsAsXml(settings);
    store->setValue(key, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

::service::ProxySettings Configuration_w_Qt::usersOwnNetworkSettings() const
{
    return mUserSettings ? proxySettingsIn(mUserSettings, "network")
                         : proxySettingsIn(allUsersStoreFor("anonymous_network"), "anonymous_network");
}

::service::ProxySettings Configuration_w_Qt::networkSettings() const
{
    return withSharedLogin(usersOwnNetworkSettings(),
                           proxySettingsIn(allUsersStoreFor("shared_login"), "shared_login"));
}

void Configuration_w_Qt::userNetworkSettings(const ::service::ProxySettings& settings)
{
    writeProxySettings(mUserSettings, "network", settings);
    writeProxySettings(allUsersStoreFor("anonymous_network"), "anonymous_network", settings);
    sync();
    notifyChange();
}

// The record is read from the user's store, or the all-users one where there is none: that
// store's file is the one whose change lock the steps of all processes take.
void Configuration_w_Qt::changeUserNetworkSettings(const std::function<void(::service::ProxySettings&)>& change)
{
    const SettingsPersister::Ptr& readFrom = mUserSettings ? mUserSettings : allUsersStoreFor("anonymous_network");
    readFrom->changeAlone([&] {
        sync();
        const ::service::ProxySettings own = usersOwnNetworkSettings();
        ::service::ProxySettings stored = networkSettings();
        const ::service::ProxySettings::Login lent = stored.login;
        change(stored);
        // The shared login only stands in for a record without one: written into the record,
        // it would stay there when the shared login is changed.
        if (stored.login == lent)
            stored.login = own.login;
        userNetworkSettings(stored);
    });
}

::service::ProxySettings Configuration_w_Qt::cachedNetworkSettings() const
{
    return proxySettingsIn(allUsersStoreFor("cached_network"), "cached_network");
}

void Configuration_w_Qt::cachedNetworkSettings(const ::service::ProxySettings& settings)
{
    const SettingsPersister::Ptr& store = allUsersStoreFor("cached_network");
    if (settings.addr.host.empty())
        store->remove(QStringLiteral("cached_network"));
    else
        writeProxySettings(store, "cached_network", settings);
}

void Configuration_w_Qt::sharedProxyLogin(const ::service::ProxySettings& settings)
{
    writeProxySettings(allUsersStoreFor("shared_login"), "shared_login", settings);
    sync();
    notifyChange();
}

} // namespace application::dm
