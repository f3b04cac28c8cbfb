// The proxy settings of the configuration: the user's choice, the login shared by all users and
// the proxy of the last connection that worked, each one stored ProxySettings XML message.
#include "domainmodel/config/Configuration_w_Qt.h"

#include "domainmodel/config/ProxySettingsXml.h"

namespace application::dm {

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

::service::ProxySettings Configuration_w_Qt::networkSettings() const
{
    ::service::ProxySettings result = mUserSettings ? proxySettingsIn(mUserSettings, "network")
                                                    : proxySettingsIn(allUsersStoreFor("anonymous_network"),
                                                                      "anonymous_network");
    const ::service::ProxySettings shared = proxySettingsIn(allUsersStoreFor("shared_login"), "shared_login");
    const bool noLogin = result.login.user.empty() && result.login.password.empty() && result.login.domain.empty();
    if (result.addr.host == shared.addr.host && noLogin)
        result.login = shared.login;
    return result;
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
        ::service::ProxySettings stored = networkSettings();
        change(stored);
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
