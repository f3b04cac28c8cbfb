#include "transport/Url.h"
#include "transport/UrlParser.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/WebAddress.h"

#include <gtest/gtest.h>

#include <climits>

using namespace sl;

namespace {

struct ParseCase {
    const char* text;
    URL_SCHEME scheme;
    const char* schemeText;
    const char* login;
    const char* passphrase;
    const char* server;
    const char* port;
    const char* path;
    hx::ErrorID error;
};

const ParseCase kParseCases[] = {
    {"http://user@host:8080/a/b", URL_SCHEME_HTTP, "http", "user", "", "host", "8080", "a/b", hx::NoError},
    {"http://user:pa:ss@host/", URL_SCHEME_HTTP, "http", "user", "pa:ss", "host", "80", "", hx::NoError},
    {"https://host", URL_SCHEME_HTTPS, "https", "", "", "host", "443", "", hx::NoError},
    {"ftp://h", URL_SCHEME_FTP, "ftp", "", "", "h", "21", "", hx::NoError},
    {"vnc://h", URL_SCHEME_VNC, "vnc", "", "", "h", "5900", "", hx::NoError},
    {"rdp://h/ x ", URL_SCHEME_RDP, "rdp", "", "", "h", "3389", "x", hx::NoError},
    {"host:80", URL_SCHEME_HTTP, "http", "", "", "host", "80", "", hx::NoError},
    // a bare word is a file name, counted from the root
    {"host", URL_SCHEME_FILE, "file", "", "", "", "", "/host", hx::NoError},
    {"file:///a/../b", URL_SCHEME_FILE, "file", "", "", "", "", "/b", hx::NoError},
    {"file:////abs\\x", URL_SCHEME_FILE, "file", "", "", "", "", "/abs/x", hx::NoError},
    {"file://:5/x", URL_SCHEME_FILE, "file", "", "", "", "5", "/x", hx::sl_InvalidServerAddress},
    {"zoz://user@host", URL_SCHEME_ZOZ, "zoz", "", "", "user@host", "16501", "", hx::NoError},
    // the authority ends at the first '/', the credentials at the last '@' inside it
    {"http://host/a@b", URL_SCHEME_HTTP, "http", "", "", "host", "80", "a@b", hx::NoError},
    {"http://trusted/x@evil", URL_SCHEME_HTTP, "http", "", "", "trusted", "80", "x@evil", hx::NoError},
    {"http://u@a@host/", URL_SCHEME_HTTP, "http", "u@a", "", "host", "80", "", hx::NoError},
    {"http://a%20b%40c:p%3Aw%zz@host/", URL_SCHEME_HTTP, "http", "a b@c", "p:w%zz", "host", "80", "", hx::NoError},
    {"http://:pw@host/", URL_SCHEME_HTTP, "http", ":pw", "", "host", "80", "", hx::NoError},
    {"http://host:/x", URL_SCHEME_HTTP, "http", "", "", "host", "80", "x", hx::hx_WrongFormat},
    {"http://[::1]:80/", URL_SCHEME_HTTP, "http", "", "", "[", ":1]:80", "", hx::hx_WrongFormat},
    {"http://h\\x/", URL_SCHEME_HTTP, "http", "", "", "h\\x", "80", "", hx::hx_WrongFormat},
    {"http://:8080/", URL_SCHEME_HTTP, "http", "", "", "", "8080", "", hx::sl_InvalidServerAddress},
    {"http://host:abc/", URL_SCHEME_HTTP, "http", "", "", "host", "abc", "", hx::hx_WrongFormat},
    {"HTTP://host", URL_SCHEME_UNKNOWN, "HTTP", "", "", "", "", "", hx::hx_NotSupportedFormat},
    {"sftp://host", URL_SCHEME_UNKNOWN, "sftp", "", "", "", "", "", hx::hx_NotSupportedFormat},
};

} // namespace

TEST(UrlTest, ParsesTheTextIntoItsParts)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const Url url(c.text);
        EXPECT_EQ(url.getScheme(), c.scheme);
        EXPECT_EQ(url.getSchemeText(), c.schemeText);
        EXPECT_EQ(url.getLogin(), c.login);
        EXPECT_EQ(url.getPassphrase(), c.passphrase);
        EXPECT_EQ(url.getServer(), c.server);
        EXPECT_EQ(url.getPort(), c.port);
        EXPECT_EQ(url.getPath(), c.path);
        EXPECT_EQ(url.getError(), c.error);
        EXPECT_EQ(UrlParser::isValid(c.text), c.error);
        EXPECT_EQ(UrlParser::getScheme(c.text), c.scheme);
        EXPECT_EQ(url.getText(), url.toString());
        if (c.error != hx::NoError) {
            EXPECT_FALSE(url.isValidAddress());
        }
    }
}

TEST(UrlTest, RendersWithoutAndWithCredentials)
{
    Url url("http://user@host:8080/a/b");
    EXPECT_EQ(url.toString(), "http://host:8080/a/b");
    EXPECT_EQ(url.toEscapedString(), "http://user@host:8080/a/b");
    EXPECT_EQ(url.toStringAsIP(), "host:8080/a/b");
    EXPECT_EQ(Url("http://host:80/").toStringAsIP(), "host:80");
    EXPECT_EQ(Url("https://host").toString(), "https://host:443/");

    url.setLogin("a b@\n\xC3-._~Z9");
    url.setPassphrase("p:q");
    EXPECT_EQ(url.toString(), "http://host:8080/a/b");
    EXPECT_EQ(url.toEscapedString(), "http://a%20b%40%0A%C3-._~Z9:p%3Aq@host:8080/a/b");
    EXPECT_TRUE(Url(url.toEscapedString()).equals(url)) << "the escaped form parses back to the same value";

    url.setPassphrase("");
    url.setDomain("CORP");
    EXPECT_EQ(url.toEscapedString(), "http://CORP\\a%20b%40%0A%C3-._~Z9@host:8080/a/b");
    url.setLogin("");
    EXPECT_EQ(url.toEscapedString(), "http://host:8080/a/b");
}

TEST(UrlTest, TheWebFormLeavesOutOnlyTheSchemesOwnPort)
{
    const struct {
        const char* text;
        const char* web;
    } rows[] = {
        {"https://www.quvenal.com/fileadmin/scripts/functionurl.php",
         "https://www.quvenal.com/fileadmin/scripts/functionurl.php"},
        {"https://host:443/a", "https://host/a"},
        {"http://user:pw@host/", "http://host/"},
        {"https://host:80/", "https://host:80/"},
        {"http://host:443/", "http://host:443/"},
        {"http://host:8443/x", "http://host:8443/x"},
        {"https://host:0443/", "https://host:0443/"},
        {"ftp://h", "ftp://h/"},
        {"file:///a/b", "file:////a/b"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toWebAddress(Url(row.text)), row.web) << row.text;
    }
    EXPECT_EQ(toWebAddress(Url()), Url().toString());
    EXPECT_EQ(toWebAddress(Url::createFromServerAndPort("host", 443)), "host:443/") << "no scheme, no own port";
    EXPECT_EQ(Url("https://host").toString(), "https://host:443/") << "toString keeps the port";
}

// A port is plain decimal digits of a value 1-65535; any other port text makes the address
// invalid, and one of other characters has no number at all (ssh would take "22abc" for 22).
TEST(UrlTest, PortsAndValidity)
{
    struct Case {
        const char* port;
        hx::ErrorID error;
        int number;
    };
    for (const Case& c : {Case{"22", hx::NoError, 22}, Case{"00022", hx::NoError, 22}, Case{"65535", hx::NoError, 65535},
                          Case{"1", hx::NoError, 1}, Case{"22abc", hx::hx_WrongFormat, 0},
                          Case{"+22", hx::hx_WrongFormat, 0}, Case{"-5", hx::hx_WrongFormat, 0},
                          Case{" 22x", hx::hx_WrongFormat, 0}, Case{"0", hx::hx_WrongFormat, 0},
                          Case{"00000", hx::hx_WrongFormat, 0}, Case{"65536", hx::hx_WrongFormat, 65536},
                          Case{"99999999999999999999", hx::hx_WrongFormat, INT_MAX}}) {
        const Url url("https://host:" + std::string(c.port) + "/");
        EXPECT_EQ(url.getError(), c.error) << c.port;
        EXPECT_EQ(url.isValidAddress(), c.error == hx::NoError) << c.port;
        EXPECT_EQ(url.getPortAsInt(), c.number) << c.port;
        EXPECT_EQ(UrlParser::isValid("host:" + std::string(c.port)), c.error) << c.port;
    }
    // Without a port the scheme's own one applies.
    EXPECT_TRUE(Url("https://host/").isValidAddress());
    EXPECT_EQ(Url("https://host/").getPortAsInt(), 443);
    EXPECT_EQ(Url("host:8080").getPortAsInt(), 8080);

    const Url listen = Url::createFromServerAndPort("127.0.0.1", 16000);
    EXPECT_EQ(listen.getScheme(), URL_SCHEME_UNKNOWN);
    EXPECT_EQ(listen.getSchemeText(), "");
    EXPECT_EQ(listen.toStringAsIP(), "127.0.0.1:16000");
    EXPECT_EQ(listen.toString(), "127.0.0.1:16000/");
    EXPECT_TRUE(listen.isValidAddress());
    EXPECT_TRUE(Url::isLocal(listen));
    EXPECT_TRUE(Url::isLocal(Url("http://localhost/")));
    EXPECT_FALSE(Url::isLocal(Url("http://127.0.0.2/")));
}

// A redirect's address names the server as the peer writes it, which need not be as it was asked.
TEST(UrlTest, TheSameHostWhateverItsCaseAndTheRootsTrailingDot)
{
    struct Case {
        const char* one;
        const char* other;
        bool same;
    } cases[] = {
        {"http://server.example/detect.cgi", "https://SERVER.Example:8443/login", true},
        {"http://server.example./detect.cgi", "http://server.example/detect.cgi", true},
        {"http://server.example/detect.cgi", "http://Server.Example./detect.cgi", true},
        {"http://server.example/", "http://portal.example/", false},
        {"http://server.example/", "http://server.example.portal.example/", false},
        {"http://server.example../", "http://server.example/", false},
        {"http://127.0.0.3/", "http://127.0.0.4/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Url::namesTheSameHost(Url(c.one), Url(c.other)), c.same) << c.one << " " << c.other;
    // An empty name, or the root's dot alone, names no host at all.
    EXPECT_FALSE(Url::namesTheSameHost(Url(".", 80), Url("", 80)));
    EXPECT_FALSE(Url::namesTheSameHost(Url("", 80), Url("", 80)));
    EXPECT_FALSE(Url::namesTheSameHost(Url(".", 80), Url(".", 80)));
}

TEST(UrlTest, SetNeverCarriesCredentialsToAnotherServer)
{
    Url url("http://user:pw@one/", "login", "secret", "DOMAIN");
    EXPECT_EQ(url.getLogin(), "login");
    EXPECT_EQ(url.getPassphrase(), "secret");
    EXPECT_EQ(url.getDomain(), "DOMAIN");

    EXPECT_EQ(url.set("http://two/"), hx::NoError);
    EXPECT_EQ(url.getServer(), "two");
    EXPECT_EQ(url.getLogin(), "");
    EXPECT_EQ(url.getPassphrase(), "");
    EXPECT_EQ(url.getDomain(), "");

    url.setPath("kept");
    EXPECT_EQ(url.getText(), "http://two:80/") << "only set renders the text";
    EXPECT_EQ(url.set("gopher://three/x"), hx::hx_NotSupportedFormat);
    EXPECT_EQ(url.getScheme(), URL_SCHEME_UNKNOWN);
    EXPECT_EQ(url.getSchemeText(), "gopher");
    EXPECT_EQ(url.getServer(), "two");
    EXPECT_EQ(url.getPath(), "kept");
    EXPECT_FALSE(url.isValidAddress());

    url.clear();
    EXPECT_TRUE(url.equals(Url()));
    EXPECT_EQ(url.getError(), hx::NoError);
}

TEST(UrlTest, SchemesEqualityAndKeys)
{
    Url url;
    url.setScheme(cSftpScheme);
    EXPECT_EQ(url.getSchemeText(), "sftp");
    url.setScheme(URL_SCHEME_GOPHER);
    EXPECT_EQ(url.getScheme(), URL_SCHEME_GOPHER);
    EXPECT_EQ(url.getSchemeText(), "sftp") << "a scheme without text leaves the text";

    EXPECT_FALSE(Url("http://Host").equals(Url("http://host")));
    EXPECT_TRUE(Url("http://host").equals(Url("http://host:80/")));

    const Url_w_SSH_Auth ssh = Url_w_SSH_Auth::createFromClientPrivateKey("http://u:secret@host:22/", "login", "KEY");
    EXPECT_EQ(ssh.getLogin(), "login");
    EXPECT_EQ(ssh.getPassphrase(), "");
    EXPECT_EQ(ssh.getServer(), "host");
    EXPECT_EQ(ssh.getClientPrivateKey(), "KEY");
    EXPECT_EQ(ssh.getServerHostKey(), "");
    Url_w_SSH_Auth copy = ssh;
    EXPECT_TRUE(copy.equals(ssh));
    copy.setServerHostKey("host-key");
    EXPECT_FALSE(copy.equals(ssh));
    EXPECT_TRUE(copy.equals(static_cast<const Url&>(ssh))) << "the URL parts alone still match";
    copy.set("http://elsewhere:22/");
    EXPECT_EQ(copy.getServerHostKey(), "host-key") << "setting the URL part keeps the keys";
}

TEST(UrlTest, ResolvesOnlyWhatTheResolverKnows)
{
    const std::string local = Url("http://localhost/").resolveServer();
    EXPECT_TRUE(local == "127.0.0.1" || local == "::1") << local;
    EXPECT_EQ(Url("http://127.0.0.1/").resolveServer(), "127.0.0.1");
    EXPECT_EQ(Url::createFromServerAndPort("", 80).resolveServer(), "");
}

TEST(UrlTest, TokenizerSteps)
{
    size_t position = 0;
    EXPECT_EQ(UrlParser::str_get_token(" a ://b", position, "://"), "a");
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(UrlParser::str_get_token("abc", position, "://"), "");
    EXPECT_EQ(position, 6u);

    position = 1;
    EXPECT_EQ(UrlParser::str_get_delim("x b /c", position, "/"), "b");
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(UrlParser::str_get_delim("x b /c", position, "/"), "");
    EXPECT_EQ(position, 5u) << "no delimiter follows";
    EXPECT_EQ(UrlParser::str_get_delim("x/", position, "/"), "");
    EXPECT_EQ(position, 5u) << "position beyond the end";
    EXPECT_EQ(UrlParser::str_tail("x b /c ", position), "c");
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(UrlParser::str_tail("x", position), "");
}
