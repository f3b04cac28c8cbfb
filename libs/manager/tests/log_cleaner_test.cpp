#include "log/LogCleaner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string R = hx::cReplacement;

std::string sv(const std::string& value) { return "<Val type=\"xs:string\" val=\"" + value + "\"/>"; }

std::string call(const std::string& method, const std::vector<std::string>& values)
{
    std::string text = "<Cmd ref=\"peer\" foo=\"" + method + "\">";
    for (const std::string& value : values)
        text += sv(value);
    return text + "</Cmd>";
}

struct StepCase {
    const char* name;
    std::string (*step)(std::string);
    std::string input;
    std::string expected;
};

class LogCleanerStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(LogCleanerStep, RemovesItsSecret)
{
    const StepCase& c = GetParam();
    EXPECT_EQ(c.expected, c.step(c.input));
    EXPECT_EQ(c.expected, hx::LogCleaner().cleanLogLine(c.input)) << "no other step touches it";
}

const std::string cQuotedArray = "&lt;Val type=&quot;sl:array[xs:string]&quot; arraySize=&quot;2&quot;&gt;"
                                 "admin#quot;pw&lt;/Val&gt;";

INSTANTIATE_TEST_SUITE_P(
    Chain, LogCleanerStep,
    ::testing::Values(
        StepCase{"SerializableProxyLogin", hx::cleanSerializableProxyLogin,
                 "<Val type=\"SerializeAbleProxyLogin\" isComplex=\"true\">" + sv("user") + sv("dom") + sv("pw") + "</Val>",
                 "<Val type=\"SerializeAbleProxyLogin\" isComplex=\"true\">" + sv("user") + sv("dom") + R + "</Val>"},
        StepCase{"CommandLineQuoted", hx::cleanCommandLine, "prog --net.ProxyPassword \"my pw\" --x",
                 "prog --net.ProxyPassword " + R + " --x"},
        StepCase{"CommandLineEntityQuoted", hx::cleanCommandLine,
                 "val=\"prog --net.ProxyPassword &quot;my pw&quot; --x\"",
                 "val=\"prog --net.ProxyPassword " + R + " --x\""},
        StepCase{"CommandLineUnquoted", hx::cleanCommandLine, "prog --net.ProxyPassword pw --x 1",
                 "prog --net.ProxyPassword " + R + " --x 1"},
        StepCase{"CommandLineEndsWithOption", hx::cleanCommandLine, "prog --net.ProxyPassword",
                 "prog --net.ProxyPassword"},
        StepCase{"CapabilitiesServerXmlConfig", hx::cleanCapabilitiesServerXmlConfig,
                 "net.ProxyUser : 'u', net.ProxyPassword : 'pw', net.ProxyPort : '8080'",
                 "net.ProxyUser : 'u', net.ProxyPassword : " + R + ", net.ProxyPort : '8080'"},
        StepCase{"ProxyXmlConfig", hx::cleanProxyXmlConfig,
                 "<Val val=\"net.ProxyPassword\"/><Val type=\"sl:array[xs:string]\">pw</Val><Val val=\"1\"/>",
                 "<Val val=\"net.ProxyPassword\"/>" + R + "<Val val=\"1\"/>"},
        StepCase{"WebApiXmlObtainRootRights", hx::cleanWebApiXmlObtainRootRights,
                 "command val=&quot;obtainRootRights&quot;&gt;" + cQuotedArray + " end",
                 "command val=&quot;obtainRootRights&quot;&gt;" + R + " end"},
        StepCase{"WebApiParsingObtainRootRights", hx::cleanWebApiParsingObtainRootRights,
                 "command=obtainRootRights , args : admin , pw", "command=obtainRootRights , args : " + R},
        StepCase{"ObtainRootRightsRequest", hx::cleanObtainRootRightsRequest,
                 call("obtainRootRightsRequest", {"a", "b", "pw", "d"}),
                 "<Cmd ref=\"peer\" foo=\"obtainRootRightsRequest\">" + sv("a") + sv("b") + R + sv("d") + "</Cmd>"},
        StepCase{"GetCredentialPropertiesRequest", hx::cleanGetCredentialPropertiesRequest,
                 call("getCredentialPropertiesRequest", {"a", "pw", "c"}),
                 "<Cmd ref=\"peer\" foo=\"getCredentialPropertiesRequest\">" + sv("a") + R + sv("c") + "</Cmd>"},
        StepCase{"OrderToJoinSessionRequest", hx::cleanOrderToJoinSessionRequest,
                 call("orderToJoinSessionRequest", {"a", "pw"}),
                 "<Cmd ref=\"peer\" foo=\"orderToJoinSessionRequest\">" + sv("a") + R + "</Cmd>"},
        StepCase{"ChangeProxyLoginRequest", hx::cleanChangeProxyLoginRequest,
                 call("changeProxyLoginRequest", {"user", "dom", "pw"}),
                 "<Cmd ref=\"peer\" foo=\"changeProxyLoginRequest\">" + sv("user") + sv("dom") + R + "</Cmd>"},
        StepCase{"WebApiXmlInstallRemoteHost", hx::cleanWebApiXmlInstallRemoteHost,
                 "val=&quot;installRemoteHost&quot;&gt;" + cQuotedArray, "val=&quot;installRemoteHost&quot;&gt;" + R},
        StepCase{"WebApiParsingInstallRemoteHost", hx::cleanWebApiParsingInstallRemoteHost,
                 "command=installRemoteHost , args : company pw", "command=installRemoteHost , args : " + R},
        StepCase{"RefreshPortalLoginRequest", hx::cleanRefreshPortalLoginRequest,
                 call("refreshPortalLoginRequest", {"user", "pw"}),
                 "<Cmd ref=\"peer\" foo=\"refreshPortalLoginRequest\">" + sv("user") + R + "</Cmd>"},
        StepCase{"LoginPasswordFromAuthXML", hx::cleanLoginPasswordFromAuthXML,
                 "POST /auth/login <request><user>u</user><password>pw</password></request>",
                 "POST /auth/login <request><user>u</user>" + R + "</request>"},
        StepCase{"JSONLogin", hx::cleanJSONLogin,
                 "{\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user\",\"pw\"],\"id\":[\"a\",1]}",
                 "{\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user" + R + ":[\"a\",1]}"},
        StepCase{"AccessPasswordOption", hx::cleanPasswordOptions,
                 "--StartMode AsRemoteHostConfigurator --setAccessPassword pw --x",
                 "--StartMode AsRemoteHostConfigurator --setAccessPassword " + R + " --x"},
        StepCase{"SettingsDialogPasswordOption", hx::cleanPasswordOptions, "--setSettingsDialogPassword \"p w\"",
                 "--setSettingsDialogPassword " + R},
        StepCase{"EnableLogPassword", hx::cleanPasswordOptions, "--enableLog 2 8 \"/tmp/my log.txt\" user pw domain",
                 "--enableLog 2 8 \"/tmp/my log.txt\" user " + R + " domain"},
        StepCase{"EnableLogWithoutPassword", hx::cleanPasswordOptions, "--enableLog 2 8 --x a b c d",
                 "--enableLog 2 8 --x a b c d"},
        StepCase{"ProcessPasswordInJson", hx::cleanProcessPassword,
                 "{\"mOptions_mUser\":\"u\",\"mOptions_mPassword\" : \"p\\\"w\",\"mOptions_mDomain\":\"d\"}",
                 "{\"mOptions_mUser\":\"u\",\"mOptions_mPassword\" : \"" + R + "\",\"mOptions_mDomain\":\"d\"}"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(LogCleaner, LeavesTextsWithoutMarkersAlone)
{
    const std::string plain = "connected to 127.0.0.1:8123 <Val type=\"xs:string\" val=\"x\"/> --other pw";
    EXPECT_EQ(plain, hx::LogCleaner().cleanLogLine(plain));
    EXPECT_EQ("", hx::LogCleaner().cleanLogLine(""));
}

TEST(LogCleaner, ValueEntriesFollowTheirMarker)
{
    // Fewer values than the secret's position: unchanged.
    const std::string shortCall = call("changeProxyLoginRequest", {"user", "dom"});
    EXPECT_EQ(shortCall, hx::cleanChangeProxyLoginRequest(shortCall));
    // A start without its end: everything from it goes.
    EXPECT_EQ("<password>" + std::string("x") + "/auth/login <request>" + R,
              hx::cleanLoginPasswordFromAuthXML("<password>x/auth/login <request><password>pw and more"));
    // Both occurrences of a marker are cleaned.
    const std::string twice = call("orderToJoinSessionRequest", {"a", "pw1"}) + call("orderToJoinSessionRequest", {"b", "pw2"});
    const std::string cleaned = hx::cleanOrderToJoinSessionRequest(twice);
    EXPECT_EQ(std::string::npos, cleaned.find("pw1"));
    EXPECT_EQ(std::string::npos, cleaned.find("pw2"));
    EXPECT_NE(std::string::npos, cleaned.find(sv("b")));
}

TEST(LogCleaner, FindsTheNthEntry)
{
    EXPECT_EQ(6u, hx::findNthValueEntry(2, "ab ab ab", 1, "ab"));
    EXPECT_EQ(std::string::npos, hx::findNthValueEntry(4, "ab ab ab", 0, "ab"));
    EXPECT_EQ(std::string::npos, hx::findNthValueEntry(1, "ab", 5, "ab"));
}

TEST(LogCleaner, QuotesAreTakenOnlyRightAfterTheMarker)
{
    EXPECT_EQ("--net.ProxyPassword    \"far\"", hx::removeProxyPasswordInQuotes("--net.ProxyPassword    \"far\"",
                                                                             hx::cProxyPasswordCommandLineMarker, "\""));
    EXPECT_EQ("--net.ProxyPassword " + R, hx::removeProxyPasswordInQuotes("--net.ProxyPassword \"never closed x",
                                                                          hx::cProxyPasswordCommandLineMarker, "\""));
}

TEST(LogCleaner, WholeCommandKeepsNothingOfTheArguments)
{
    EXPECT_EQ("a:" + R, hx::cleanWholeCommand("a:xyz", "a:", hx::cReplacement));
    EXPECT_EQ("nothing", hx::cleanWholeCommand("nothing", "a:", hx::cReplacement));
}

// No character of a password given to a password option survives, whatever its length,
// quoting or separators. The secrets use only characters that appear nowhere else.
TEST(LogCleaner, NoPasswordOptionValueSurvives)
{
    const std::string secretAlphabet = "QWXZ9#";
    const std::vector<std::string> secrets = {
        "QWXZ",
        std::string(120, 'Q') + "WXZ9#",
        "\"QW XZ 9\"",
        "QW,XZ;9(#)",
        "QW\"XZ 9\"#",
        "\"QW XZ\"9#",
        "=QWXZ",
        "--QWXZ",
        "\"QW XZ",
        "&quot;QW XZ&quot;",
        "&quot;QW XZ",
    };
    const std::vector<std::string> options = {
        "--net.ProxyPassword ", "--net.ProxyPassword=", "--setAccessPassword ", "--setSettingsDialogPassword  ",
        "--enableLog 2 8 /tmp/log.txt user ", "--enableLog 2,8,/tmp/log.txt,user,", "--enableLog 6 1 \"/tmp/a b\" user ",
    };
    const hx::LogCleaner cleaner;
    for (const std::string& option : options) {
        for (const std::string& secret : secrets) {
            for (const std::string& line : {"/opt/melko/client --StartMode AsClient " + option + secret + " --gateway g",
                                            "<Val type=\"xs:string\" val=\"" + option + secret + "\"/>",
                                            option + secret}) {
                const std::string cleaned = cleaner.cleanLogLine(line);
                EXPECT_EQ(std::string::npos, cleaned.find_first_of(secretAlphabet)) << line << "\n -> " << cleaned;
            }
        }
    }
}

// A password option's arguments end with its line: the words of a record's next line are not
// taken for its password.
TEST(LogCleaner, PasswordOptionsEndWithTheirLine)
{
    const hx::LogCleaner cleaner;
    for (const char* option : {"--enableLog 2 31", "--enableLog 2 31 f.txt user", "--setAccessPassword",
                                      "--setSettingsDialogPassword ,"}) {
        for (const char* next : {"\nrunning NOT as service\n", "\r\nrunning NOT as service\n"}) {
            const std::string text = "args: " + std::string(option) + next;
            EXPECT_EQ(cleaner.cleanLogLine(text), text);
        }
    }
    EXPECT_EQ(cleaner.cleanLogLine("--enableLog 2 31 f u pw\nnext line"), "--enableLog 2 31 f u " + R + "\nnext line");
}

// The password of an address's user info goes wherever the address stands, a log line or a
// command-line word; the user name, the host and what follows stay, so the line still tells
// where the connection went.
TEST(LogCleaner, AddressesLoseTheirPassword)
{
    struct Case {
        std::string line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"https://deploy:S3cret@server.example", "https://deploy:" + R + "@server.example"},
        {"connecting to https://u:pw@server.example:443/path?x=1 now",
         "connecting to https://u:" + R + "@server.example:443/path?x=1 now"},
        {"proxy http://u:p%40ss@proxy:3128, direct", "proxy http://u:" + R + "@proxy:3128, direct"},
        // An '@' of the password itself: the host starts after the last one.
        {"https://u:p@ss@host/a", "https://u:" + R + "@host/a"},
        // An '@' in the path after the host is no part of the user info.
        {"https://u:pw@host/mail/a@b", "https://u:" + R + "@host/mail/a@b"},
        {"https://:pw@host", "https://:" + R + "@host"},
        // A password typed with a '/', '?' or '#', which a parser takes for the path's start.
        {"--gateway https://u:pa/ss@host", "--gateway https://u:" + R + "@host"},
        {"https://u:pa?s#s@host/x", "https://u:" + R + "@host/x"},
        // ... or that begins with one, which leaves the port empty, no port at all.
        {"https://u:/pw@host", "https://u:" + R + "@host"},
        {"connecting to http://u:?pw@host:80/x now", "connecting to http://u:" + R + "@host:80/x now"},
        {"https://u:#pw@host/", "https://u:" + R + "@host/"},
        {"\"url\":\"socks5://u:pw@p\"", "\"url\":\"socks5://u:" + R + "@p\""},
        {"a http://u:pw@h and https://v:pw2@k", "a http://u:" + R + "@h and https://v:" + R + "@k"},
        // No password, or no user info: nothing to hide.
        {"https://deploy@host:2222/", "https://deploy@host:2222/"},
        {"https://host:8080/x?mail=a@b", "https://host:8080/x?mail=a@b"},
        {"https://host:8080 mail u:pw@b", "https://host:8080 mail u:pw@b"},
        {"https://u:@host", "https://u:@host"},
        // An empty port before a path after a user info that an '@' ended: no password.
        {"sftp://user@host:/path/a@b", "sftp://user@host:/path/a@b"},
        {"ssh://git@example.com:/repo@v1", "ssh://git@example.com:/repo@v1"},
        {"https://deploy@host:?mail=a@b", "https://deploy@host:?mail=a@b"},
        // A port of other characters than digits is none: an '@' before the colon was the user
        // name's own, and the rest is a password with a '/'.
        {"https://anna@example.org:se/cret@host/", "https://anna@example.org:" + R + "@host/"},
        // Without that '@', the path up to its '@' reads as a password that begins with a '/',
        // and goes as one: a password of several segments or with a query stays hidden.
        {"https://u:/pw/x@host/", "https://u:" + R + "@host/"},
        {"https://u:/p?w@host/", "https://u:" + R + "@host/"},
        {"GET http://example.com:/files/report?mail=anna@example.org done",
         "GET http://example.com:" + R + "@example.org done"},
        {"copy scp://host:/home/anna/a@b.txt", "copy scp://host:" + R + "@b.txt"},
        {"://", "://"},
    };
    const hx::LogCleaner cleaner;
    for (const Case& c : cases) {
        EXPECT_EQ(cleaner.cleanLogLine(c.line), c.expected) << c.line;
        EXPECT_EQ(cleaner.cleanLogLine(c.expected), c.expected) << "cleaned once only: " << c.line;
    }
    EXPECT_EQ(cleaner.cleanArguments({"client", "--gateway", "https://u:p%40ss@h"}), "client --gateway https://u:" + R + "@h");
    EXPECT_EQ(cleaner.cleanArguments({"--gateway", "https://u:p w@h/"}), "--gateway \"https://u:" + R + "@h/\"");
    EXPECT_EQ(cleaner.cleanArguments({"--gateway", "https://u:p/w@h"}), "--gateway https://u:" + R + "@h");
}

// A server address option takes its address without a scheme as well, user info and all
// ("user:password@host", as curl reads it): its password goes from the command line's words.
// Elsewhere such a text is no address: a chat line's "a:b@c" stays as it is.
TEST(LogCleaner, ServerAddressOptionsLoseThePasswordOfAnAddressWithoutScheme)
{
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"/opt/melko/client", "--gateway", "user:Secret2@host.example", "--enableLog", "2", "31"},
         "/opt/melko/client --gateway user:" + R + "@host.example --enableLog 2 31"},
        {{"--gateway", "u:pw@host:443"}, "--gateway u:" + R + "@host:443"},
        {{"--updateInfo", "u:pw@host/update/info.xml"}, "--updateInfo u:" + R + "@host/update/info.xml"},
        {{"--gateway", "u:p w@host"}, "--gateway \"u:" + R + "@host\""},
        {{"--gateway", "u:pa/ss@host"}, "--gateway u:" + R + "@host"},
        {{"--gateway", "u:?pw@host"}, "--gateway u:" + R + "@host"},
        {{"--updateInfo", "u:/pw@host/update/info.xml"}, "--updateInfo u:" + R + "@host/update/info.xml"},
        // A "://" further on, in the path or query, is no scheme of the address.
        {{"--gateway", "u:pw@host/login?next=https://host/"}, "--gateway u:" + R + "@host/login?next=https://host/"},
        {{"--updateInfo", "u:pa:ss@host/x?from=ftp://y"}, "--updateInfo u:" + R + "@host/x?from=ftp://y"},
        // One typed with its scheme, quoted or not, loses the password alone.
        {{"--gateway", "https://u:pw@host"}, "--gateway https://u:" + R + "@host"},
        {{"--gateway", "\"https://u:pw@host\""}, "--gateway \"https://u:" + R + "@host\""},
        {{"--updateInfo", "x-melko.v2+https://u:pw@host"}, "--updateInfo x-melko.v2+https://u:" + R + "@host"},
        {{"--gateway", "u:p@ss@host"}, "--gateway u:" + R + "@host"},
        {{"--gateway", ":pw@host"}, "--gateway :" + R + "@host"},
        // A value of an option text keeps its quotation marks among the words.
        {{"--gateway", "\"u:pw@host\""}, "--gateway \"u:" + R + "@host\""},
        // No password, or no user info: nothing to hide.
        {{"--gateway", "host.example:443"}, "--gateway host.example:443"},
        {{"--gateway", "deploy@host:2222"}, "--gateway deploy@host:2222"},
        {{"--gateway", "host:8080/mail/a@b"}, "--gateway host:8080/mail/a@b"},
        {{"--gateway", "u:/a/b@host"}, "--gateway u:" + R + "@host"},
        {{"--gateway", "a@b"}, "--gateway a@b"},
        {{"--gateway", "u:@host"}, "--gateway u:@host"},
        // Only an address option's own value is an address.
        {{"--displayName", "a:b@c"}, "--displayName a:b@c"},
        {{"--gateway", "host", "a:b@c"}, "--gateway host a:b@c"},
    };
    const hx::LogCleaner cleaner;
    for (const Case& c : cases)
        EXPECT_EQ(cleaner.cleanArguments(c.words), c.expected) << c.expected;
    EXPECT_EQ(cleaner.cleanLogLine("chat: see a:b@c"), "chat: see a:b@c");
}

// A command line's words: a password option's password goes whole, by its place among the
// words; every other word is shown as it is (cleaned as a log line), quoted when it holds a blank.
TEST(LogCleaner, ArgumentsHideEachPasswordByItsPlace)
{
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"/opt/melko/client", "--enableLog", "2", "31", "f.txt", "user", "pa ss word", "dom"},
         "/opt/melko/client --enableLog 2 31 f.txt user " + R + " dom"},
        {{"--enableLog", "2", "31", "f.txt", "user"}, "--enableLog 2 31 f.txt user"},
        {{"--enableLog", "2", "31", "f.txt", "-x", "a", "b"}, "--enableLog 2 31 f.txt -x a b"},
        {{"--enableLog", "2", "31", "a,b;c", "user", "p\"w,(x)"}, "--enableLog 2 31 a,b;c user " + R},
        {{"--setAccessPassword", "-"}, "--setAccessPassword " + R},
        {{"--setSettingsDialogPassword", "\"quoted secret\"", "free"}, "--setSettingsDialogPassword " + R + " free"},
        {{"--net.ProxyPassword", "pw", "--displayName", "Anna B"}, "--net.ProxyPassword " + R + " --displayName \"Anna B\""},
        {{"--net.ProxyPassword=pw"}, "--net.ProxyPassword=" + R},
        {{"--net.ProxyPassword"}, "--net.ProxyPassword"},
        {{"--connect", "--enableLog 2 31 f u pw"}, "--connect \"--enableLog 2 31 f u " + R + "\""},
        // Within one word a line end parts the option line's words as a blank does: the start
        // that reads the word as options takes what follows it for the next argument.
        {{"--connect", "--enableLog 2 31 f u\npw"}, "--connect \"--enableLog 2 31 f u\\n" + R + "\""},
        {{"--enableLog 2 31 f u\r\npw"}, "\"--enableLog 2 31 f u\\r\\n" + R + "\""},
        {{"--enableLog\n2\n31\nf\nu\npw x"}, "\"--enableLog\\n2\\n31\\nf\\nu\\n" + R + " x\""},
        {{"--setAccessPassword\npw"}, "--setAccessPassword\\n" + R},
        {{"--net.ProxyPassword\r\npw"}, "--net.ProxyPassword\\r\\n" + R},
        // A comment is no word to the option reader, so the password is the word after it.
        {{"--connect", "--enableLog 2 31 f u /*note*/ pw"}, "--connect \"--enableLog 2 31 f u /*note*/ " + R + "\""},
        {{"--enableLog 2 31 f u/*note*/pw"}, "\"--enableLog 2 31 f u/*note*/" + R + "\""},
        {{"--setAccessPassword /* a b */ pw"}, "\"--setAccessPassword /* a b */ " + R + "\""},
        // A control character is shown escaped, so that the words stay on one line.
        {{"--displayName", "Bo\nFake line", "x\ry", "tab\there"},
         "--displayName \"Bo\\nFake line\" x\\ry \"tab\\there\""},
        {{"a\\n", "\x1b[2J\x7f", "J\xc3\xb6rg \xc2\x85", "--enableLog", "2", "31", "f", "u", "p\nw"},
         "a\\\\n \\x1b[2J\\x7f \"J\xc3\xb6rg \\xc2\\x85\" --enableLog 2 31 f u " + R},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hx::LogCleaner().cleanArguments(c.words), c.expected) << c.expected;
}

} // namespace
