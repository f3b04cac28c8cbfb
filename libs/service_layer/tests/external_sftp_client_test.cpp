// The external SFTP client's files as the SFTP client service writes them into a temporary
// home: read back with Python's XML parser, the known-hosts key checked against the key
// ssh-keygen made, no password in any file, every file 0600, one known-hosts line per server,
// and an address recorded only after its files were written.
#include "ftp/ExternalClientTexts.h"
#include "ftp/SFTP_ClientServiceImpl.h"

#include "io/Path.h"
#include "service/ServiceRepository.h"
#include "support/TempFolder.h"
#include "support/TestNetwork.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/scoped_ptr.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::modeOf;
using test_support::readFile;

// Prints every setting, every field of the one site and the site's own text as name=value,
// and the known-hosts key of the public key file as key=.
const char* const cReader = R"(
import base64, struct, sys
import xml.etree.ElementTree as ET
home, pub = sys.argv[1], sys.argv[2]
folder = home + '.config/quvenal Software (melko)/filezilla/'
for s in ET.parse(folder + 'filezilla.xml').getroot().find('Settings'):
    print('setting:' + s.get('name') + '=' + (s.text or ''))
try:
    server = ET.parse(folder + 'sitemanager.xml').getroot().find('Servers').find('Server')
    for field in server:
        print('site:' + field.tag + '=' + (field.text or ''))
    print('site-text=' + server[-1].tail.rstrip('\n\t'))
except FileNotFoundError:
    pass
blob = base64.b64decode(open(pub).read().split()[1])
parts, at = [], 0
while at < len(blob):
    (n,) = struct.unpack('>I', blob[at:at + 4])
    parts.append(blob[at + 4:at + 4 + n])
    at += 4 + n
print('key=0x%x,0x%x' % (int.from_bytes(parts[1], 'big'), int.from_bytes(parts[2], 'big')))
)";

class ExternalSftpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sKeys = new test_support::TempFolder;
        ASSERT_EQ(std::system(("ssh-keygen -q -t rsa -b 3072 -N '' -C '' -f '" + *sKeys / "key" + "'").c_str()), 0);
        sPublicKey = readFile(*sKeys / "key.pub");
        std::ofstream(*sKeys / "reader.py") << cReader;
    }
    static void TearDownTestSuite()
    {
        delete sKeys;
        sKeys = nullptr;
    }
    void SetUp() override
    {
        mOldHome = std::exchange(hx::io::Path::mUserDirectory, home);
        mOldDesktop = std::exchange(hx::io::Path::mDesktopDirectory, home + "Desktop/");
        mkdir(home.c_str(), 0700);
    }
    void TearDown() override
    {
        worker.run([&] {
            client.reset();
            repository.reset();
            network.reset();
        });
        hx::io::Path::mUserDirectory = mOldHome;
        hx::io::Path::mDesktopDirectory = mOldDesktop;
    }

    void createService(const sl::Url& socks5 = sl::Url("127.0.0.1", 1080))
    {
        worker.run([&] {
            repository.reset(new service::ServiceRepository);
            network = new test_support::TestNetwork(true, socks5);
            repository->registerType(service::NetworkConnectionService::cTypeName, SmartPtr<service::Service>(network));
            repository->registerType<service::SFTP_ClientServiceImpl>();
            client = SmartPtr<service::SFTP_ClientServiceImpl>(static_cast<service::SFTP_ClientServiceImpl*>(
                repository->instance<service::SFTP_ClientService>().get()));
        });
        ASSERT_TRUE(client);
    }
    bool createConfigFile(const sl::Url_w_SSH_Auth& server)
    {
        bool written = false;
        worker.run([&] { written = client->createConfigFile(server, "not used"); });
        return written;
    }
    static sl::Url_w_SSH_Auth server(const std::string& password = "secret", const std::string& host = "127.0.0.1",
                                     unsigned port = 42022)
    {
        sl::Url_w_SSH_Auth url(sl::Url(host, port));
        url.setLogin("customer");
        url.setPassphrase(password);
        url.setServerHostKey(sPublicKey);
        return url;
    }

    // What the reader prints, by name.
    std::map<std::string, std::string> readBack() const
    {
        std::map<std::string, std::string> values;
        const std::string command =
            "python3 '" + *sKeys / "reader.py" + "' '" + home + "' '" + *sKeys / "key.pub" + "'";
        FILE* out = popen(command.c_str(), "r");
        std::string line;
        for (int c; out && (c = fgetc(out)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            const size_t equals = line.find('=');
            values[line.substr(0, equals)] = line.substr(equals + 1);
            line.clear();
        }
        EXPECT_EQ(out ? pclose(out) : -1, 0);
        return values;
    }
    std::string settingsFile(const std::string& name) const
    {
        return home + ".config/quvenal Software (melko)/filezilla/" + name;
    }
    std::string knownHosts() const { return home + ".putty/sshhostkeys"; }
    std::vector<std::string> allFiles() const
    {
        return {settingsFile("filezilla.xml"), settingsFile("sitemanager.xml"), knownHosts()};
    }

    static test_support::TempFolder* sKeys;
    static std::string sPublicKey;
    test_support::TempFolder folder;
    const std::string home = folder / "home/";
    test_support::Worker worker{"sftp client"};
    boost::scoped_ptr<service::ServiceRepository> repository;
    SmartPtr<test_support::TestNetwork> network;
    SmartPtr<service::SFTP_ClientServiceImpl> client;

private:
    std::string mOldHome;
    std::string mOldDesktop;
};

test_support::TempFolder* ExternalSftpClientTest::sKeys = nullptr;
std::string ExternalSftpClientTest::sPublicKey;

TEST_F(ExternalSftpClientTest, CreationWritesTheProxyWithoutALoginAndTheSiteAsksForThePassword)
{
    createService();
    const std::string settingsBegin = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                      "<FileZilla3>\n\t<Settings>\n\t\t<Setting name=\"Proxy type\">2";
    EXPECT_EQ(readFile(settingsFile("filezilla.xml")).rfind(settingsBegin, 0), 0u);
    ASSERT_TRUE(createConfigFile(server()));
    const auto values = readBack();
    const std::map<std::string, std::string> expected{
        {"setting:Proxy type", "2"},
        {"setting:Proxy host", "127.0.0.1"},
        {"setting:Proxy port", "1080"},
        {"setting:Disable update check", "0"},
        {"setting:Update Check", "0"},
        {"setting:Prompt password change", "1"},
        {"setting:Greeting version", "3.10.3"},
        {"site:Host", "127.0.0.1"},
        {"site:Port", "42022"},
        {"site:Protocol", "1"},
        {"site:Type", "0"},
        {"site:User", "customer"},
        {"site:Logontype", "2"},
        {"site:TimezoneOffset", "0"},
        {"site:PasvMode", "MODE_DEFAULT"},
        {"site:MaximumMultipleConnections", "0"},
        {"site:EncodingType", "Auto"},
        {"site:BypassProxy", "0"},
        {"site:Name", "customer"},
        {"site:LocalDir", home + "Desktop/"},
        {"site:SyncBrowsing", "0"},
        {"site-text", "customer"},
        {"key", values.count("key") ? values.at("key") : "?"},
    };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(readFile(knownHosts()), "rsa2@42022:127.0.0.1 " + values.at("key") + "\n");
    const std::string site = readFile(settingsFile("sitemanager.xml"));
    const std::string siteEnd =
        "\t\t\t<SyncBrowsing>0</SyncBrowsing>customer\n\t\t</Server>\n\t</Servers>\n</FileZilla3>";
    ASSERT_GE(site.size(), siteEnd.size());
    EXPECT_EQ(site.substr(site.size() - siteEnd.size()), siteEnd);
    for (const std::string& file : allFiles()) {
        EXPECT_EQ(modeOf(file) & 0777, 0600u) << file;
        EXPECT_EQ(readFile(file).find("secret"), std::string::npos) << file;
        EXPECT_EQ(readFile(file).find('\r'), std::string::npos) << file;
    }
}

TEST_F(ExternalSftpClientTest, ASecondCallWithEqualValuesWritesNothing)
{
    createService();
    ASSERT_TRUE(createConfigFile(server()));
    for (const std::string& file : allFiles())
        ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_TRUE(createConfigFile(server()));
    for (const std::string& file : allFiles())
        EXPECT_FALSE(test_support::existsNoFollow(file)) << file;
}

TEST_F(ExternalSftpClientTest, XmlCharactersAreEscapedAndThePasswordIsWrittenNowhere)
{
    createService(sl::Url("proxy&<host>", 1080));
    sl::Url_w_SSH_Auth special = server("p&ss<wo>rd\"'");
    special.setLogin("a&b<c>\"d'");
    ASSERT_TRUE(createConfigFile(special));
    const auto values = readBack();
    EXPECT_EQ(values.at("setting:Proxy host"), "proxy&<host>");
    EXPECT_EQ(values.at("site:User"), "a&b<c>\"d'");
    EXPECT_EQ(values.at("site:Name"), "a&b<c>\"d'");
    EXPECT_EQ(values.at("site-text"), "a&b<c>\"d'");
    EXPECT_EQ(values.count("site:Pass"), 0u);
    for (const std::string& file : allFiles())
        for (const char* fragment : {"ss<wo", "ss&lt;wo", "wo>rd", "wo&gt;rd", "p&ss", "p&amp;ss"})
            EXPECT_EQ(readFile(file).find(fragment), std::string::npos) << file << " holds " << fragment;
}

TEST_F(ExternalSftpClientTest, BytesXmlCannotCarryAreWrittenAsReplacementCharacters)
{
    // A control byte and a byte of another encoding: either one made the whole site file unreadable.
    createService();
    sl::Url_w_SSH_Auth odd = server();
    odd.setLogin("a\x01"
                 "b\xB2"
                 "c");
    ASSERT_TRUE(createConfigFile(odd));
    const auto values = readBack();
    ASSERT_EQ(values.count("site:User"), 1u);
    EXPECT_EQ(values.at("site:User"), "a\xEF\xBF\xBD"
                                      "b\xEF\xBF\xBD"
                                      "c");
    EXPECT_EQ(values.at("site-text"), values.at("site:User"));
}

TEST_F(ExternalSftpClientTest, AChangedAddressReplacesItsKnownHostsLineAndKeepsTheOthers)
{
    ASSERT_EQ(mkdir((home + ".putty").c_str(), 0700), 0);
    // The second server's name begins with the name this one takes, and is another's still.
    const std::string others = "rsa2@22:elsewhere 0x23,0x99\nrsa2@42022:127.0.0.10 0x23,0x99\n";
    test_support::writeFile(knownHosts(), others);
    createService();
    ASSERT_TRUE(createConfigFile(server("first")));
    const std::string line = "rsa2@42022:127.0.0.1 " + readBack().at("key") + "\n";
    ASSERT_EQ(unlink(settingsFile("sitemanager.xml").c_str()), 0);
    EXPECT_TRUE(createConfigFile(server("second")));
    EXPECT_TRUE(test_support::existsNoFollow(settingsFile("sitemanager.xml")));
    EXPECT_EQ(readFile(knownHosts()), others + line);
    worker.run([&] { EXPECT_TRUE(client->registerServerForAuth(server("second"))); });
    EXPECT_TRUE(createConfigFile(server("second", "127.0.0.2", 2222)));
    EXPECT_EQ(readFile(knownHosts()), others + line + "rsa2@2222:127.0.0.2 " + line.substr(line.find(' ') + 1));
}

TEST_F(ExternalSftpClientTest, AFailedWriteLeavesTheSiteAloneAndIsTriedAgainWithTheSameValues)
{
    test_support::writeFile(home + ".putty", "not a folder");
    createService();
    EXPECT_FALSE(createConfigFile(server()));
    EXPECT_FALSE(test_support::existsNoFollow(settingsFile("sitemanager.xml")));
    ASSERT_EQ(unlink((home + ".putty").c_str()), 0);
    EXPECT_TRUE(createConfigFile(server()));
    EXPECT_TRUE(test_support::existsNoFollow(settingsFile("sitemanager.xml")));
    EXPECT_TRUE(test_support::existsNoFollow(knownHosts()));
}

std::string linkTarget(const std::string& path)
{
    char target[256];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

// Other programs keep their servers' lines in the known-hosts file: one that is there but cannot
// be read to its end is left as it is, and no site is written without the server's key.
TEST_F(ExternalSftpClientTest, AKnownHostsFileThatCannotBeReadIsLeftAsItIs)
{
    ASSERT_EQ(mkdir((home + ".putty").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + ".putty/folder").c_str(), 0700), 0);
    createService();
    for (const char* target : {"folder", "sshhostkeys"}) { // reading fails; opening fails (a loop)
        SCOPED_TRACE(target);
        ASSERT_EQ(symlink(target, knownHosts().c_str()), 0);
        EXPECT_FALSE(createConfigFile(server()));
        EXPECT_EQ(linkTarget(knownHosts()), target);
        EXPECT_FALSE(test_support::existsNoFollow(settingsFile("sitemanager.xml")));
        ASSERT_EQ(unlink(knownHosts().c_str()), 0);
    }
    // A pipe at the name is no file to read either: it held the preparation at its open for
    // good, waiting for a writer.
    ASSERT_EQ(mkfifo(knownHosts().c_str(), 0600), 0);
    EXPECT_FALSE(createConfigFile(server()));
    EXPECT_FALSE(test_support::existsNoFollow(settingsFile("sitemanager.xml")));
    ASSERT_EQ(unlink(knownHosts().c_str()), 0);
    if (geteuid() == 0)
        return; // the owner's missing read permission does not stop root
    test_support::writeFile(knownHosts(), "rsa2@22:elsewhere 0x23,0x99\n");
    ASSERT_EQ(chmod(knownHosts().c_str(), 0200), 0);
    EXPECT_FALSE(createConfigFile(server()));
    ASSERT_EQ(chmod(knownHosts().c_str(), 0600), 0);
    EXPECT_EQ(readFile(knownHosts()), "rsa2@22:elsewhere 0x23,0x99\n");
}

TEST_F(ExternalSftpClientTest, AnAddressOrKeyThatCannotBeOneKnownHostsLineWritesNothing)
{
    std::string type, blob;
    std::istringstream(sPublicKey) >> type >> blob;
    struct Case {
        const char* what;
        std::string host;
        std::string port;
        std::string key;
    };
    const std::string ed25519 = "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
    const std::vector<Case> cases{
        {"no key", "127.0.0.1", "42022", ""},
        {"another key type", "127.0.0.1", "42022", "ssh-ed25519 " + ed25519},
        {"an RSA word over another key", "127.0.0.1", "42022", "ssh-rsa " + ed25519},
        {"a cut key", "127.0.0.1", "42022", "ssh-rsa " + blob.substr(0, 40)},
        {"no base64", "127.0.0.1", "42022", "ssh-rsa ???"},
        {"a line feed in the server", "127.0.0.1\nrsa2@1:x", "42022", sPublicKey},
        {"a blank in the server", "a b", "42022", sPublicKey},
        {"a port that is no number", "127.0.0.1", "22 x", sPublicKey},
        {"no server", "", "42022", sPublicKey},
    };
    createService();
    for (const Case& c : cases) {
        sl::Url_w_SSH_Auth url = server();
        url.setServer(c.host);
        url.setPortText(c.port);
        url.setServerHostKey(c.key);
        EXPECT_FALSE(createConfigFile(url)) << c.what;
        worker.run([&] { EXPECT_FALSE(client->registerServerForAuth(url)) << c.what; });
        EXPECT_FALSE(test_support::existsNoFollow(settingsFile("sitemanager.xml"))) << c.what;
        EXPECT_FALSE(test_support::existsNoFollow(knownHosts())) << c.what;
    }
    // A known-hosts line may also name hosts before the key and a comment after it.
    EXPECT_EQ(service::knownHostsKey("[127.0.0.1]:42022 " + sPublicKey + " comment"),
              service::knownHostsKey(sPublicKey));
}

TEST_F(ExternalSftpClientTest, AServiceWithoutConnectionWritesAnEmptyProxyAndANewProxyRenewsIt)
{
    createService(sl::Url());
    EXPECT_EQ(readBack().at("setting:Proxy host"), "");
    EXPECT_EQ(readBack().at("setting:Proxy port"), "");
    ASSERT_TRUE(createConfigFile(server()));
    worker.run([&] { network->setSocks5(sl::Url("127.0.0.1", 1081)); });
    ASSERT_EQ(unlink(settingsFile("sitemanager.xml").c_str()), 0);
    EXPECT_TRUE(createConfigFile(server()));
    const auto values = readBack();
    EXPECT_EQ(values.at("setting:Proxy host"), "127.0.0.1");
    EXPECT_EQ(values.at("setting:Proxy port"), "1081");
    EXPECT_EQ(values.at("site:Host"), "127.0.0.1");
}

} // namespace
