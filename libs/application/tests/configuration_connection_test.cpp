// The configuration's connection settings: which proxy settings a connection uses, the server
// address with the deployment's SSH keys, and the questions that guard a change of server.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "network/ProxySettings.h"
#include "support/ConfigurationRig.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using application::dm::Configuration_w_Qt;
using application::dm::Url_w_SSH_Auth;
using test_support::ConfigurationRig;

namespace {

service::ProxySettings proxy(const std::string& host, const std::string& user)
{
    service::ProxySettings settings;
    settings.addr = {host, 8080};
    settings.login = {user, user.empty() ? "" : "DOM", user.empty() ? "" : "pw-" + user};
    return settings;
}

// A record whose login holds a domain alone: a login of its own all the same.
service::ProxySettings domainOnly(const std::string& host)
{
    service::ProxySettings settings = proxy(host, "");
    settings.login.domain = "OWN";
    return settings;
}

Url_w_SSH_Auth server(const std::string& text)
{
    return Url_w_SSH_Auth(application::dm::Url(sl::Url(text)), sl::Url_w_SSH_Auth());
}

TEST(ConfigurationConnection, TheSharedLoginFillsAnEmptyLoginForTheSameHostOnly)
{
    const struct {
        const char* name;
        service::ProxySettings user;
        service::ProxySettings shared;
        std::string expectedUser;
    } cases[] = {
        {"same host, empty login", proxy("p.lan", ""), proxy("p.lan", "shared"), "shared"},
        {"same host, own login", proxy("p.lan", "own"), proxy("p.lan", "shared"), "own"},
        {"same host, a domain of its own", domainOnly("p.lan"), proxy("p.lan", "shared"), ""},
        {"other host", proxy("p.lan", ""), proxy("q.lan", "shared"), ""},
        {"no proxy, shared login for no proxy", proxy("", ""), proxy("", "shared"), "shared"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConfigurationRig rig;
        rig.create();
        rig.run([&] {
            rig.config().userNetworkSettings(row.user);
            rig.config().sharedProxyLogin(row.shared);
            const service::ProxySettings used = rig.config().networkSettings();
            EXPECT_EQ(used.addr.host, row.user.addr.host);
            EXPECT_EQ(used.login.user, row.expectedUser);
            EXPECT_EQ(used.login.password, row.expectedUser.empty() ? "" : "pw-" + row.expectedUser);
        });
    }
}

TEST(ConfigurationConnection, AUsersChoiceIsHisOwnUnlessThereIsNoPerUserStore)
{
    ConfigurationRig rig;
    rig.create({1, melko::guest, quvenal::UndefinedUsagemode, ""});
    rig.run([&] { rig.config().userNetworkSettings(proxy("anon.lan", "")); });
    rig.run([&] { EXPECT_EQ(rig.config().networkSettings().addr.host, "anon.lan"); });

    rig.create({3, melko::guest, quvenal::UndefinedUsagemode, ""});
    rig.run([&] {
        EXPECT_EQ(rig.config().networkSettings().addr.host, "") << "the all-users choice is not consulted";
        rig.config().userNetworkSettings(proxy("mine.lan", ""));
        EXPECT_EQ(rig.config().networkSettings().addr.host, "mine.lan");
    });
    rig.create({1, melko::guest, quvenal::UndefinedUsagemode, ""});
    rig.run([&] { EXPECT_EQ(rig.config().networkSettings().addr.host, "mine.lan") << "written to both stores"; });
}

// A change of the user's proxy record holds the turn of the store it is read from, for which the
// same change of another process waits: the per-user store's file, else the all-users secrets
// file, which keeps the record with its proxy login.
TEST(ConfigurationConnection, AChangeOfTheProxyRecordHoldsTheTurnOfTheStoreItIsReadFrom)
{
    ConfigurationRig rig;
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(mode == 3 ? "per-user store" : "all-users store");
        rig.create({mode, melko::guest, quvenal::UndefinedUsagemode, ""});
        const std::string lock = (mode == 3 ? rig.userFile() : rig.secretsFile()) + ".change.lock";
        rig.run([&] {
            rig.config().changeUserNetworkSettings([&](service::ProxySettings& stored) {
                const int other = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_GE(other, 0) << lock;
                EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another process could change the record now";
                ::close(other);
                stored.addr = {"taken.lan", 3128};
            });
            EXPECT_EQ(rig.config().networkSettings().addr.host, "taken.lan");
        });
    }
}

// A change of the proxy record keeps the shared login that filled the record when it was read
// out of it, so the record follows a later change of the shared login; a login entered over the
// shared one is the user's own from then on.
TEST(ConfigurationConnection, AChangeOfTheProxyRecordWritesTheSharedLoginOnlyWhenChanged)
{
    const struct {
        const char* name;
        std::function<void(service::ProxySettings&)> change;
        std::string expectedUser;
        std::string expectedPassword;
    } cases[] = {
        {"another user agent", [](service::ProxySettings& stored) { stored.behaviour.userAgent = "changed agent"; },
         "renewed", "pw-renewed"},
        {"a password entered", [](service::ProxySettings& stored) { stored.login.password = "own"; }, "shared",
         "own"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ConfigurationRig rig;
        rig.create();
        rig.run([&] {
            rig.config().userNetworkSettings(proxy("p.lan", ""));
            rig.config().sharedProxyLogin(proxy("p.lan", "shared"));
            rig.config().changeUserNetworkSettings(row.change);
            rig.config().sharedProxyLogin(proxy("p.lan", "renewed"));
            const service::ProxySettings used = rig.config().networkSettings();
            EXPECT_EQ(used.login.user, row.expectedUser);
            EXPECT_EQ(used.login.password, row.expectedPassword);
        });
    }
}

TEST(ConfigurationConnection, ACachedProxyWithoutHostRemovesTheCache)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        rig.config().cachedNetworkSettings(proxy("cache.lan", "u"));
        rig.config().cachedNetworkSettings(proxy("", "u"));
        const service::ProxySettings cached = rig.config().cachedNetworkSettings();
        EXPECT_FALSE(cached != service::ProxySettings());
    });
    rig.drop();
    EXPECT_EQ(test_support::readFile(rig.secretsFile()).find("cached_network"), std::string::npos);
}

// Two clients of one user share the all-users store: each keeps the keys of its session, a later
// start takes the keys stored last, and a client that found none takes the first stored.
TEST(ConfigurationConnection, AClientKeepsTheServerKeysOfItsSessionWhenAnotherClientStoresOthers)
{
    // One user: his config folder is theirs too, and outlives every client that writes into it.
    test_support::TempFolder shared, user;
    ConfigurationRig first(shared.path(), user.path()), early(shared.path(), user.path()),
        second(shared.path(), user.path());
    auto keysOf = [](ConfigurationRig& rig) {
        std::string keys;
        rig.run([&] {
            const sl::Url_w_SSH_Auth auth = rig.config().getServerAddress().auth();
            keys = auth.getClientPrivateKey() + "|" + auth.getServerHostKey();
        });
        return keys;
    };
    early.create();
    EXPECT_EQ(keysOf(early), "|") << "nothing stored yet";
    first.create();
    first.run([&] { first.config().setServerKeys("key-A", "[127.0.0.2]:2222 ssh-ed25519 AAAA"); });
    EXPECT_EQ(keysOf(early), "key-A|[127.0.0.2]:2222 ssh-ed25519 AAAA") << "the first keys stored";
    second.create();
    EXPECT_EQ(keysOf(second), "key-A|[127.0.0.2]:2222 ssh-ed25519 AAAA");
    second.run([&] { second.config().setServerKeys("key-B", "[127.0.0.2]:2222 ssh-ed25519 BBBB"); });
    EXPECT_EQ(keysOf(second), "key-B|[127.0.0.2]:2222 ssh-ed25519 BBBB") << "its own keys";
    EXPECT_EQ(keysOf(first), "key-A|[127.0.0.2]:2222 ssh-ed25519 AAAA") << "the keys it connected with";
    EXPECT_EQ(keysOf(early), "key-A|[127.0.0.2]:2222 ssh-ed25519 AAAA");
    first.drop();
    first.create(); // the next start
    EXPECT_EQ(keysOf(first), "key-B|[127.0.0.2]:2222 ssh-ed25519 BBBB");
}

TEST(ConfigurationConnection, TheServerAddressComesWithTheDeploymentsKeysThatAreNeverComparedOrStored)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        Configuration_w_Qt& config = rig.config();
        EXPECT_EQ(config.getServerAddress().auth().getClientPrivateKey(), "") << "no key in the source";
        config.setServerKeys("-----BEGIN KEY-----", "[127.0.0.2]:2222 ssh-ed25519 AAAA");
        config.setServerAddress(server("https://127.0.0.2:443"));
        const Url_w_SSH_Auth address = config.getServerAddress();
        EXPECT_EQ(address.auth().getClientPrivateKey(), "-----BEGIN KEY-----");
        EXPECT_EQ(address.auth().getServerHostKey(), "[127.0.0.2]:2222 ssh-ed25519 AAAA");
        EXPECT_EQ(address.get().getServer(), "127.0.0.2");
    });
    rig.announcements();
    rig.run([&] {
        sl::Url_w_SSH_Auth otherKeys;
        otherKeys.setClientPrivateKey("other");
        rig.config().setServerAddress(Url_w_SSH_Auth(application::dm::Url(sl::Url("https://127.0.0.2:443")), otherKeys));
        EXPECT_EQ(rig.config().getServerAddress().auth().getClientPrivateKey(), "-----BEGIN KEY-----");
    });
    EXPECT_EQ(rig.announcements(), 0);
    rig.run([&] { rig.config().setServerAddress(server("https://127.0.0.2:444")); });
    EXPECT_EQ(rig.announcements(), 1);
    rig.drop();
    EXPECT_EQ(test_support::readFile(rig.allUsersFile()).find("BEGIN KEY"), std::string::npos);
    EXPECT_NE(test_support::readFile(rig.secretsFile()).find("BEGIN KEY"), std::string::npos);
}

TEST(ConfigurationConnection, AWorkingServerIsTheCandidateTheStoredOneOrTheDefault)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        Configuration_w_Qt& config = rig.config();
        config.selectWorkingServer(server(""));
        EXPECT_EQ(config.getServerAddress().url().toString(), "https://127.0.0.2:443/") << "the test connection server";
        config.selectWorkingServer(server("https://customer.example:8443"));
        EXPECT_EQ(config.getServerAddress().url().getServer(), "customer.example");
        config.selectWorkingServer(server("https://:0"));
        EXPECT_EQ(config.getServerAddress().url().getServer(), "customer.example");
    });
}

TEST(ConfigurationConnection, TheGatewayOptionPresetsTheServerAddressElseTheStoredOneOrTheDefault)
{
    const struct {
        const char* commandLine;
        const char* stored;
        const char* expected;
    } rows[] = {
        {"--gateway gw.example.test", "", "https://gw.example.test:443/"},
        {"--gateway http://customer.example:8080/rpc", "https://old.example:443", "https://customer.example:443/rpc"},
        {"", "https://stored.example:8443", "https://stored.example:443/"},
        {"", "", "https://127.0.0.2:443/"},
        {"--gateway \"\"", "https://stored.example:443", "https://127.0.0.2:443/"},
    };
    for (const auto& row : rows) {
        ConfigurationRig rig;
        test_support::ConfigurationSetup setup;
        setup.commandLine = row.commandLine;
        rig.create(setup);
        rig.run([&] {
            if (*row.stored)
                rig.config().setServerAddress(server(row.stored));
            rig.config().presetConnectionServerAdress();
            EXPECT_EQ(rig.config().getServerAddress().url().toEscapedString(), row.expected) << row.commandLine;
        });
    }
}

// An earlier version stored a host name with letters beyond ASCII in that form, which ssh
// refuses: it is read in its ASCII form.
TEST(ConfigurationConnection, AStoredHostBeyondAsciiIsReadInItsAsciiForm)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        rig.config().setServerAddress(server("https://b\xc3\xbc" "cher.de:443/"));
        EXPECT_EQ(rig.config().getServerAddress().url().getServer(), "xn--bcher-kva.de");
        rig.config().setServerAddress(server("https://stored.example:443/"));
        EXPECT_EQ(rig.config().getServerAddress().url().getServer(), "stored.example");
    });
}

TEST(ConfigurationConnection, SwitchingBetweenMakerAndCustomerServersIsAQuestionOnlyAcrossTheBorder)
{
    const struct {
        const char* stored;
        const char* candidate;
        bool toCustomer;
        bool fromCustomer;
    } cases[] = {
        {"https://127.0.0.2:443", "https://customer.example:443", true, false},
        {"https://127.0.0.2:443", "https://127.0.0.1:443", false, false},
        {"https://customer.example:443", "https://127.0.0.2:443", false, true},
        {"https://customer.example:443", "https://other.example:443", false, false},
        {"", "https://customer.example:443", false, false},
        {"https://127.0.0.2:443", "https://:443", false, false},
        {"https://127.0.0.2:443", "https://Customer.example:443", true, false},
        {"https://Customer.example:443", "https://127.0.0.2:443", false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.stored) + " -> " + row.candidate);
        ConfigurationRig rig;
        rig.create();
        rig.run([&] {
            if (*row.stored)
                rig.config().setServerAddress(server(row.stored));
            EXPECT_EQ(rig.config().wouldSwitchToCustomerServer(server(row.candidate)), row.toCustomer);
            EXPECT_EQ(rig.config().wouldSwitchFromCustomerServer(server(row.candidate)), row.fromCustomer);
        });
    }
}

TEST(ConfigurationConnection, MakerServersAreSettings)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().makerServer(0), "127.0.0.2");
        EXPECT_EQ(rig.config().makerServer(4), "");
    });
    rig.drop();
    test_support::writeFile(rig.allUsersFile(), "[General]\nmakerServer1=connect.maker.example\nmakerServer3=x\n");
    rig.create();
    rig.run([&] {
        rig.config().setServerToDefaultAddress();
        EXPECT_EQ(rig.config().getServerAddress().url().getServer(), "connect.maker.example");
        EXPECT_TRUE(rig.config().wouldSwitchToCustomerServer(server("https://127.0.0.2:443")));
        EXPECT_FALSE(rig.config().wouldSwitchToCustomerServer(server("https://x:443")));
    });
}

// The operator's root: the run's option before the all-users store's setting.
TEST(ConfigurationConnection, TheOperatorRootComesFromTheOptionElseTheAllUsersStore)
{
    const struct {
        const char* commandLine;
        const char* stored;
        const char* expected;
    } rows[] = {
        {"", "", ""},
        {"", "/etc/melko/operator.pem", "/etc/melko/operator.pem"},
        {"--operatorRootCertificate /run/ca.pem", "", "/run/ca.pem"},
        {"--operatorRootCertificate /run/ca.pem", "/etc/melko/operator.pem", "/run/ca.pem"},
    };
    for (const auto& row : rows) {
        ConfigurationRig rig;
        test_support::ConfigurationSetup setup;
        setup.commandLine = row.commandLine;
        rig.create(setup); // makes the store's folder
        rig.drop();
        test_support::writeFile(rig.allUsersFile(), std::string("[General]\nOperatorRootCertificate=") + row.stored + "\n");
        rig.create(setup);
        rig.run([&] { EXPECT_EQ(rig.config().getOperatorRootCertificateFile(), row.expected) << row.commandLine; });
    }
}

} // namespace
