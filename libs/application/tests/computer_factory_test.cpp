// The computer factory against the test connection server's key-value store: client b claims
// and reads computer records as other computers would; client a, with the host name, MAC
// address and kept configuration of the row, asks its repository's computer factory for its
// record. Found or created, the record is kept in the configuration and stamped with the
// running version; names held under other secrets move on to "#" suffixes whose digits come
// from the generator seeded with the CRC-32 of the MAC address.
#include "doubles/ConfigurationDouble.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/Computer.h"
#include "service/private/ComputerFactoryImpl.h"
#include "service/private/ComputerNameRules.h"
#include "support/ConsoleLog.h"
#include "support/JsonRpcTestServer.h"
#include "support/ObjectClient.h"
#include "support/RecordLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using application::dm::Computer;
using application::dm::ComputerIdentity;
using application::service::ComputerFactory;
using application::service::ComputerFactoryImpl;
using application::service::ComputerNameRules;
using test_support::JsonRpcTestServer;
using test_support::ObjectClient;

namespace {

// CRC-32 (zlib) of "aa:bb:cc:dd:ee:ff", the seed of the suffix digits of a host with that card.
const unsigned long cSeedOfCard = 3654231977UL;
const char* const cCard = "aa:bb:cc:dd:ee:ff";
const char* const cSecretShape = "[0-8a-y]{5}-[0-8a-y]{5}";

class Host : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return name; }
    uint32_t currentProcessId() const override { return 101; }
    std::string macAddress() const override { return card; }

    std::string name;
    std::string card;
};

// The configuration keeps the computer's identity and secret as the real one does, in its
// files unless they refuse writes (a full disk).
class KeptComputer : public test_support::ConfigurationDouble {
public:
    ComputerIdentity getComputerIdentity() const override { return identity; }
    std::string getComputerSecret() const override { return secret; }
    bool setComputerIdentity(const ComputerIdentity& kept, const std::string& keptSecret) override
    {
        identity = kept;
        secret = keptSecret;
        ++stores;
        return writable;
    }

    ComputerIdentity identity;
    std::string secret;
    int stores = 0;
    bool writable = true;
};

// The suffixes the factory of a host with that seed tries, attempt 0 to 9.
std::vector<std::string> candidates(const std::string& name, unsigned long seed)
{
    const auto digits = hx::sonic_rand::createPtrWithSeed(seed);
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 10; ++attempt)
        names.push_back(ComputerNameRules::suggestName(name, attempt, *digits));
    return names;
}

// The host of one request: its client, its configuration and the answer, which are let go on
// the client's worker before the client ends.
struct Request {
    ~Request()
    {
        if (client)
            client->run([this] {
                answer.reset();
                config.reset();
            });
    }
    Request() = default;
    Request(Request&&) = default;

    std::unique_ptr<ObjectClient> client;
    SmartPtr<KeptComputer> config;
    ObjectClient::AnswerPtr answer;
    std::string runningVersion;
};

class ComputerFactoryOnServer : public ::testing::Test {
protected:
    // The store plays the faults named.
    explicit ComputerFactoryOnServer(const std::vector<std::string>& faults = {}) : server(storeWith(faults)) {}

    static std::vector<std::string> storeWith(const std::vector<std::string>& faults)
    {
        std::vector<std::string> options{"--component", "kvs"};
        for (const std::string& fault : faults)
            options.insert(options.end(), {"--fault", fault});
        return options;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        b.start();
        ASSERT_TRUE(b.working());
    }

    // Starts a client on the host and asks its factory for the record.
    Request request(const std::string& host, const std::string& card, const std::string& keptIdentity = {},
                    const std::string& keptSecret = {}, bool writable = true)
    {
        Request made;
        made.client = std::make_unique<ObjectClient>(server.port);
        ObjectClient& a = *made.client;
        a.start([host, card](service::ServiceRepository& repository) {
            repository.registerType<Host>([host, card](service::Service* created) {
                static_cast<Host*>(created)->name = host;
                static_cast<Host*>(created)->card = card;
            });
        });
        EXPECT_TRUE(a.working());
        a.run([&] {
            a.repository().creator()->registerType<Computer>();
            a.objects->localRepository().creator().registerType<KeptComputer>();
            a.objects->localRepository().creator().registerType<ComputerFactoryImpl>();
            a.objects->localRepository().creator().registerType<application::dm::ProductVersion>();
            made.config = ::dynamic_pointer_cast<KeptComputer>(a.objects->instance<application::dm::Configuration>());
            made.config->identity = ComputerIdentity(keptIdentity);
            made.config->secret = keptSecret;
            made.config->writable = writable;
            made.runningVersion = a.objects->instanceOfProductVersion()->fullVersion().asString();
            made.answer = a.answer();
            a.objects->instance<ComputerFactory>()->createOrFindComputer(a.onSuccess(made.answer),
                                                                         a.onFailure(made.answer));
            EXPECT_FALSE(made.answer->arrived) << "answered inside the call";
        });
        return made;
    }
    void claim(const std::string& key, const std::string& secret)
    {
        const auto done = std::make_shared<bool>(false);
        b.run([&] {
            b.kv->combine_w_lockCode(key, secret, {{"$type", "Computer"}, {"$version", "1.1"}},
                                     [done] { *done = true; }, {});
        });
        ASSERT_TRUE(b.eventually([&] { return *done; })) << key;
    }
    std::string field(const std::string& key, const std::string& name)
    {
        const auto record = b.record(key);
        const auto found = record.find(name);
        return found == record.end() ? std::string() : found->second;
    }
    // The writes of records under that key prefix the server received.
    size_t writesOf(const std::string& prefix)
    {
        const auto received = server.logged("received");
        return std::count_if(received.begin(), received.end(), [&prefix](const std::string& text) {
            return text.find("combine") != std::string::npos && text.find("\"" + prefix) != std::string::npos;
        });
    }

    JsonRpcTestServer server;
    ObjectClient b{server.port};
};

// A store that gives up on every subscription, so every find ends with sl_TimeOut.
class ComputerFactoryOnTimingOutStore : public ComputerFactoryOnServer {
protected:
    ComputerFactoryOnTimingOutStore() : ComputerFactoryOnServer({"kvs-subscribe-times-out"}) {}
};

// A store whose writes all fail: the finds claim their names, the creates make nothing.
class ComputerFactoryOnFailingWrites : public ComputerFactoryOnServer {
protected:
    ComputerFactoryOnFailingWrites() : ComputerFactoryOnServer({"kvs-writes-fail"}) {}
};

TEST_F(ComputerFactoryOnServer, TheRecordIsFoundOrCreatedUnderAFreeNameAndKept)
{
    struct Row {
        std::string title;
        std::string host;
        std::string card;
        std::string keptIdentity;
        std::string keptSecret;
        std::vector<std::string> claimedByOthers;
        std::string expectedIdentity;
    };
    const auto taken = candidates("taken", cSeedOfCard);
    const auto bare = candidates("bare", 0);
    std::vector<std::string> allOneDigit;
    for (char digit = '0'; digit <= '8'; ++digit)
        allOneDigit.push_back(std::string("Computer~taken#") + digit);
    allOneDigit.push_back("Computer~taken");

    const std::vector<Row> rows = {
        {"nothing kept, no record: created under the host name", "office", cCard, "", "", {}, "Computer~office"},
        // Every one-digit name is held: attempts 1 and 2 fail, attempt 3 carries two digits.
        {"the host name held under another secret", "taken", cCard, "", "", allOneDigit, "Computer~" + taken[3]},
        {"a kept suffixed name found under its secret", "elsewhere", cCard, "Computer~found#37", "mine",
         {"Computer~found#37"}, "Computer~found#37"},
        {"a kept suffixed name whose record is gone is made again under its root", "elsewhere", cCard,
         "Computer~gone#37", "mine", {}, "Computer~gone"},
        {"a computer without network card seeds its digits with 0", "bare", "", "", "", {"Computer~bare"},
         "Computer~" + bare[1]},
    };
    for (const Row& row : rows) {
        for (const std::string& key : row.claimedByOthers)
            claim(key, key == row.keptIdentity ? row.keptSecret : "theirs");
        Request made = request(row.host, row.card, row.keptIdentity, row.keptSecret);
        ObjectClient& a = *made.client;
        ASSERT_TRUE(a.answered(made.answer)) << row.title;
        a.run([&] {
            ASSERT_TRUE(made.answer->object) << row.title << ": " << made.answer->error;
            EXPECT_EQ(made.answer->object->getIdentity(), row.expectedIdentity) << row.title;
            EXPECT_TRUE(dynamic_cast<Computer*>(made.answer->object.get())) << row.title;
            EXPECT_EQ(std::string(made.config->identity), row.expectedIdentity) << row.title;
            // A fresh secret is kept once before its first use, name and secret once at the end.
            EXPECT_EQ(made.config->stores, row.keptSecret.empty() ? 2 : 1) << row.title;
            if (row.keptSecret.empty())
                EXPECT_TRUE(std::regex_match(made.config->secret, std::regex(cSecretShape))) << made.config->secret;
            else
                EXPECT_EQ(made.config->secret, row.keptSecret) << row.title;
        });
        EXPECT_TRUE(b.recordEventually(row.expectedIdentity, [&](const service::KeyValueService::FieldMap& record) {
            return record.count("CurrentVersion") && record.at("CurrentVersion") == made.runningVersion;
        })) << row.title;
        EXPECT_FALSE(test_support::writableByOthers(b, row.expectedIdentity)) << row.title << ": not locked";
    }
    EXPECT_EQ(field("Computer~office", "UpdateBehaviour"), "[1]") << "a new record does not update itself";
    EXPECT_EQ(field("Computer~found#37", "UpdateBehaviour"), "") << "a found record keeps its behaviour";
    EXPECT_TRUE(b.record("Computer~found").empty()) << "nothing is created beside a record found";
}

TEST_F(ComputerFactoryOnServer, SecretsComeFromTheOsRandomSourceEvenOnTheSameCard)
{
    Request first = request("first", cCard);
    Request second = request("second", cCard);
    ASSERT_TRUE(first.client->answered(first.answer));
    ASSERT_TRUE(second.client->answered(second.answer));
    std::string firstSecret, secondSecret;
    first.client->run([&] { firstSecret = first.config->secret; });
    second.client->run([&] { secondSecret = second.config->secret; });
    EXPECT_TRUE(std::regex_match(firstSecret, std::regex(cSecretShape))) << firstSecret;
    EXPECT_NE(firstSecret, secondSecret);
}

// Ten names are tried, the host name by the find and nine suffixes up to five digits; the
// refusal of the last one ends the request without keeping anything.
TEST_F(ComputerFactoryOnServer, AfterTenRefusedNamesTheLastRefusalIsAnswered)
{
    for (const std::string& name : candidates("crowded", cSeedOfCard))
        claim("Computer~" + name, "theirs");
    const size_t claims = writesOf("Computer~crowded");
    test_support::ConsoleLog log;
    Request made = request("crowded", cCard);
    ASSERT_TRUE(made.client->answered(made.answer));
    const std::string written = log.stop();
    made.client->run([&] {
        EXPECT_FALSE(made.answer->object);
        EXPECT_EQ(made.answer->error, hx::dl_WrongLockCode);
        EXPECT_TRUE(made.config->identity.empty()) << "no name is kept after a failure";
    });
    // The find tried the host name; the creates went on from attempt 1 to 9.
    EXPECT_EQ(writesOf("Computer~crowded") - claims, 9u);
    EXPECT_NE(written.find("stop retryAproveComputerName due to: dl_WrongLockCode"), std::string::npos) << written;
    EXPECT_NE(written.find("libs/application/src/service/private/ComputerFactory"), std::string::npos) << written;
}

// A find that times out is no sign of a free name: the request ends with the code, logged,
// and nothing is created or kept.
TEST_F(ComputerFactoryOnTimingOutStore, AFindThatTimesOutIsAnsweredWithoutACreate)
{
    test_support::ConsoleLog log;
    Request made = request("office", cCard);
    ASSERT_TRUE(made.client->answered(made.answer));
    const std::string written = log.stop();
    made.client->run([&] {
        EXPECT_FALSE(made.answer->object);
        EXPECT_EQ(made.answer->error, hx::sl_TimeOut);
        EXPECT_TRUE(made.config->identity.empty()) << "no name is kept after a failure";
    });
    EXPECT_EQ(writesOf("Computer~office"), 0u) << "a create was tried";
    EXPECT_NE(written.find("stop retryAproveComputerName due to: sl_TimeOut"), std::string::npos) << written;
}

// A request that ends after its find claimed the host name (here: its create is refused) leaves
// the name held under its secret; the next start, reading the configuration the first left,
// asks for the host name again under that secret instead of moving on to a suffix.
TEST_F(ComputerFactoryOnFailingWrites, ARequestThatEndsAfterItsFindLeavesTheNextItsName)
{
    Request first = request("office", cCard);
    ASSERT_TRUE(first.client->answered(first.answer));
    std::string identity, secret;
    first.client->run([&] {
        EXPECT_EQ(first.answer->error, hx::sl_TimeOut);
        identity = first.config->identity;
        secret = first.config->secret;
    });
    EXPECT_EQ(identity, "") << "no name is kept before the record is made";
    EXPECT_TRUE(std::regex_match(secret, std::regex(cSecretShape))) << "the secret is kept before its first use";

    Request next = request("office", cCard, identity, secret);
    ASSERT_TRUE(next.client->answered(next.answer));
    next.client->run([&] { EXPECT_EQ(next.config->secret, secret); });
    const auto received = server.logged("received");
    const size_t suffixed = std::count_if(received.begin(), received.end(), [](const std::string& text) {
        return text.find("\"Computer~office#") != std::string::npos;
    });
    EXPECT_EQ(suffixed, 0u) << "the host name was held against its own secret";
    EXPECT_EQ(writesOf("Computer~office"), 2u) << "each request tries to create the host name";
}

// A configuration whose files refuse the record's name and secret says so in the log: a start
// before they are stored makes another record. The record is this computer's for the run.
TEST_F(ComputerFactoryOnServer, AnIdentityTheConfigurationCannotStoreIsLoggedAndTheRecordHandedOver)
{
    test_support::ConsoleLog log;
    Request made = request("full", cCard, {}, {}, false);
    ASSERT_TRUE(made.client->answered(made.answer));
    const std::string written = log.stop();
    made.client->run([&] {
        ASSERT_TRUE(made.answer->object) << made.answer->error;
        EXPECT_EQ(made.answer->object->getIdentity(), "Computer~full");
        EXPECT_EQ(std::string(made.config->identity), "Computer~full") << "kept for the run";
    });
    EXPECT_NE(written.find("LogError"), std::string::npos) << written;
    EXPECT_NE(written.find("the computer's name full and its secret could not be stored "
                           "(hx_CouldNotWriteFile)"),
              std::string::npos)
        << written;
}

TEST(ComputerNameRules, RootsAndSuffixes)
{
    struct Root {
        std::string name;
        std::string root;
    };
    for (const Root& c : std::vector<Root>{{"a#1#2", "a"}, {"abc", "abc"}, {"#5", ""}, {"", ""}, {"office#", "office"}})
        EXPECT_EQ(ComputerNameRules::getRootOf(c.name), c.root) << c.name;

    EXPECT_TRUE(ComputerNameRules::isRootOf("PC", "PC2#5"));
    EXPECT_TRUE(ComputerNameRules::isRootOf("PC", "PC"));
    EXPECT_FALSE(ComputerNameRules::isRootOf("PC", "xPC"));
    EXPECT_FALSE(ComputerNameRules::isRootOf("PC", "P"));

    const std::vector<int> digits = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
    for (int attempt = 0; attempt < static_cast<int>(digits.size()); ++attempt) {
        hx::sonic_rand generator(1);
        const std::string name = ComputerNameRules::suggestName("office#37", attempt, generator);
        const std::string expected = digits[attempt] ? "office#[0-8]{" + std::to_string(digits[attempt]) + "}" : "office";
        EXPECT_TRUE(std::regex_match(name, std::regex(expected))) << attempt << ": " << name;
    }
}

} // namespace
