// The configuration's cost beside a plain Qt settings read: a getter, a setter (write and
// announcement), sync() over the per-user, all-users and platform-shared stores, and the proxy
// settings with their XML decoding. A getter should stay within twice a raw QSettings::value.
#include "network/ProxySettings.h"
#include "support/ConfigurationRig.h"

#include <benchmark/benchmark.h>

#include <QSettings>

namespace {

template <class F> void onConfiguration(benchmark::State& state, F body)
{
    test_support::ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        rig.config().setUserAlias("Anna");
        service::ProxySettings proxy;
        proxy.addr = {"proxy.lan", 3128};
        proxy.login = {"user", "", "secret"};
        rig.config().userNetworkSettings(proxy);
        body(rig.config(), state);
    });
}

void BM_RawQSettingsValue(benchmark::State& state)
{
    onConfiguration(state, [](application::dm::Configuration_w_Qt&, benchmark::State& s) {
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, SettingsPersister::cOrganisation,
                      test_support::ConfigurationRig::cApplication);
        for (auto _ : s)
            benchmark::DoNotOptimize(raw.value(QStringLiteral("UserAlias")).toString().toUtf8().toStdString());
    });
}
BENCHMARK(BM_RawQSettingsValue);

void BM_ConfigurationGetter(benchmark::State& state)
{
    onConfiguration(state, [](application::dm::Configuration_w_Qt& config, benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(config.getUserAlias());
    });
}
BENCHMARK(BM_ConfigurationGetter);

void BM_ConfigurationSetter(benchmark::State& state)
{
    onConfiguration(state, [](application::dm::Configuration_w_Qt& config, benchmark::State& s) {
        bool flip = false;
        for (auto _ : s)
            config.setUserAlias((flip = !flip) ? "Berta" : "Anna");
    });
}
BENCHMARK(BM_ConfigurationSetter);

void BM_ConfigurationSyncOfThreeStores(benchmark::State& state)
{
    onConfiguration(state, [](application::dm::Configuration_w_Qt& config, benchmark::State& s) {
        int n = 0;
        for (auto _ : s) {
            config.setIndexOfLastViewTab(++n);
            config.setDefaultConnectId(std::to_string(n));
            config.setNextUpdateCheck(60);
            config.sync();
        }
    });
}
BENCHMARK(BM_ConfigurationSyncOfThreeStores);

void BM_ConfigurationNetworkSettings(benchmark::State& state)
{
    onConfiguration(state, [](application::dm::Configuration_w_Qt& config, benchmark::State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(config.networkSettings());
    });
}
BENCHMARK(BM_ConfigurationNetworkSettings);

} // namespace
