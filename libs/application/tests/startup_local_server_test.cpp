// The local connection server's SSH entry: read from the document it describes itself in, and
// handed to the configuration for that run only, so that the desired connection logs in there
// and a later start keeps nothing of it; a document that lacks a part of the entry, others may
// write, or that is reached through a link presets nothing.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "startup/LocalConnectionServer.h"
#include "support/ConfigurationRig.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

using application::controller::LocalConnectionServer;

namespace {

const char* const cDocument = R"({"server_host": "127.0.0.2", "components": {"sshd": {
    "host": "127.0.0.2", "port": 2222, "user": "melko",
    "client_key_pem": "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n",
    "host_key": "ssh-ed25519 AAAAC3Nz"}}})";

// The document with the first "from" in it replaced.
std::string with(const std::string& from, const std::string& to)
{
    std::string text = cDocument;
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::string without(const std::string& field)
{
    return with("\"" + field + "\"", "\"x" + field + "\"");
}

TEST(LocalConnectionServer, TheDocumentGivesTheSshEntryWithItsKeys)
{
    const auto server = LocalConnectionServer::fromDocument(cDocument);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->address(), "https://127.0.0.2:2222");
    EXPECT_EQ(server->login(), "melko");
    EXPECT_EQ(server->clientKey(), "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n");
    EXPECT_EQ(server->serverHostKey(), "127.0.0.2 ssh-ed25519 AAAAC3Nz");
}

TEST(LocalConnectionServer, ADocumentLackingAPartOfTheEntryGivesNone)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "sshd: 127.0.0.2"},
        {"a list", "[1, 2]"},
        {"no sshd", R"({"components": {"web": {}}})"},
        {"no host", without("host")},
        {"no port", without("port")},
        {"no user", without("user")},
        {"no client key", without("client_key_pem")},
        {"no host key", without("host_key")},
        {"port out of range", with("2222", "70000")},
        {"port as text", with("2222", "\"2222\"")},
        {"host with a backslash", with("\"host\": \"127.0.0.2\"", R"("host": "127.0.0.2\\x")")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(LocalConnectionServer::fromDocument(c.text)) << c.name;
}

TEST(LocalConnectionServer, TheEnvironmentNamesTheDocumentAndItsEntryReachesTheConfiguration)
{
    test_support::EnvGuard variable{LocalConnectionServer::cDocumentVariable};
    test_support::TempFolder folder;
    const std::string path = folder / "server.json";
    std::ofstream(path) << cDocument;

    ::unsetenv(LocalConnectionServer::cDocumentVariable);
    EXPECT_FALSE(LocalConnectionServer::fromEnvironment());
    ::setenv(LocalConnectionServer::cDocumentVariable, (folder / "missing.json").c_str(), 1);
    EXPECT_FALSE(LocalConnectionServer::fromEnvironment());
    ::setenv(LocalConnectionServer::cDocumentVariable, path.c_str(), 1);
    // A document its group or others may write, another user's, or a link to it, names nobody's
    // server.
    const struct {
        mode_t mode;
        uid_t owner;
    } refused[] = {{0666, ::geteuid()}, {0620, ::geteuid()}, {0644, 65534}};
    for (const auto& c : refused) {
        if (c.owner != ::geteuid() && ::geteuid() != 0)
            continue; // only root gives a file away
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << " of " << std::dec << c.owner);
        ASSERT_EQ(::chown(path.c_str(), c.owner, ::getegid()), 0);
        ::chmod(path.c_str(), c.mode);
        EXPECT_FALSE(LocalConnectionServer::fromEnvironment());
    }
    ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
    ::chmod(path.c_str(), 0644);
    ::symlink(path.c_str(), (folder / "link.json").c_str());
    ::setenv(LocalConnectionServer::cDocumentVariable, (folder / "link.json").c_str(), 1);
    EXPECT_FALSE(LocalConnectionServer::fromEnvironment());
    ::setenv(LocalConnectionServer::cDocumentVariable, path.c_str(), 1);
    const auto server = LocalConnectionServer::fromEnvironment();
    ASSERT_TRUE(server);

    test_support::ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        server->applyTo(rig.config());
        const application::dm::Url_w_SSH_Auth address = rig.config().getServerAddress();
        EXPECT_EQ(address.get().getServer(), "127.0.0.2");
        EXPECT_EQ(address.get().getPortAsInt(), 2222);
        EXPECT_EQ(address.get().getLogin(), "melko");
        EXPECT_EQ(address.auth().getClientPrivateKey(), server->clientKey());
        EXPECT_EQ(address.auth().getServerHostKey(), "127.0.0.2 ssh-ed25519 AAAAC3Nz");
    });
    // For this run only: no store holds the address or a key, so a later start without the
    // server has no server of it.
    rig.drop();
    for (const std::string& file : {rig.allUsersFile(), rig.secretsFile()})
        for (const char* part : {"127.0.0.2", "PRIVATE KEY", "ssh-ed25519"})
            EXPECT_EQ(test_support::readFile(file).find(part), std::string::npos) << file << ": " << part;
    rig.create();
    rig.run([&] {
        const application::dm::Url_w_SSH_Auth later = rig.config().getServerAddress();
        EXPECT_FALSE(later.url().isValidAddress()) << later.url().toString();
        EXPECT_EQ(later.auth().getClientPrivateKey(), "");
        EXPECT_EQ(later.auth().getServerHostKey(), "");
    });
}

// The document's name comes from the environment: its warning line names it escaped, so that a
// line end in it starts no line of its own.
TEST(LocalConnectionServer, AnUnusableDocumentIsNamedOnItsOwnLine)
{
    test_support::EnvGuard variable{LocalConnectionServer::cDocumentVariable};
    test_support::TempFolder folder;
    const std::string path = folder / "x\nforged line \x1b[2J.json";
    ::setenv(LocalConnectionServer::cDocumentVariable, path.c_str(), 1);
    test_support::ConsoleLog log;
    EXPECT_FALSE(LocalConnectionServer::fromEnvironment());
    const std::string written = log.stop();
    EXPECT_NE(written.find("names no usable SSH entry"), std::string::npos) << written;
    EXPECT_EQ(written.find("\nforged"), std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
}

// A pipe at the document's name, which nobody writes, held the start for good: it names no
// server at once, as any file that is not a regular one.
TEST(LocalConnectionServer, APipeAtTheDocumentsNameHoldsNoStart)
{
    test_support::EnvGuard variable{LocalConnectionServer::cDocumentVariable};
    test_support::TempFolder folder;
    const std::string path = folder / "server.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ::setenv(LocalConnectionServer::cDocumentVariable, path.c_str(), 1);
    auto answered = std::async(std::launch::async, [] { return LocalConnectionServer::fromEnvironment(); });
    const bool returned = answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "held by the pipe";
    // Both ends opened once here let a held read go on.
    if (!returned)
        ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));
    EXPECT_FALSE(answered.get());
}

} // namespace
