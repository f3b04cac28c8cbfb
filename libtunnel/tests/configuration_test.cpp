#include "support/TunnelTestSupport.h"
#include "tunnel/Configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tx {
namespace {

using test::LogCapture;
using Args = std::vector<std::string>;

const Args required = {"--dest", "example.net:22", "--backend", "Tcp"};

Args withRequired(Args extra)
{
    extra.insert(extra.end(), required.begin(), required.end());
    return extra;
}

// A command line the parser refuses, with a text its error line must hold.
struct RefusedCase {
    Args args;
    std::string logged;
};

// Parses args into a fresh configuration, expects a refusal and answers its last log line.
std::string lastLineOfRefusal(const Args& args)
{
    LogCapture caseLog;
    Configuration fresh;
    ConfigurationParser freshParser(&fresh);
    EXPECT_TRUE(freshParser.parse(args)) << ::testing::PrintToString(args);
    const auto lines = caseLog.lines();
    EXPECT_FALSE(lines.empty()) << ::testing::PrintToString(args);
    return lines.empty() ? std::string() : lines.back();
}

class ConfigurationTest : public ::testing::Test {
protected:
    bool parse(const Args& args) { return parser.parse(args); }

    LogCapture log;
    Configuration configuration;
    ConfigurationParser parser{&configuration};
};

TEST_F(ConfigurationTest, TheOwnersArgumentsFillEveryField)
{
    ASSERT_FALSE(parse({"--listen", "127.0.0.1:0", "--dest", "127.0.0.1:443", "--backend", "QuvPost", "--dtuncon",
                        "--dtundestcon", "--portReuse", "0", "--gateway", "https://gw.example:8443/", "--userAgent",
                        "Agent 1.0", "--logLevel", "1", "--logFile", "/var/log/t.txt", "--curlDebug", "--pauth",
                        "NtlmSSPI", "--proxy", "DOM\\bob:pw@proxy:3128", "--minPoll=20", "--maxPoll", "400",
                        "--fastSend", "0", "--httpTimeout", "90000"}));
    const Configuration& c = configuration;
    EXPECT_FALSE(c.help);
    EXPECT_FALSE(c.cstdin);
    EXPECT_EQ(c.listenAddress, "127.0.0.1");
    EXPECT_EQ(c.listenPort, 0);
    EXPECT_FALSE(c.portReuse);
    EXPECT_EQ(c.destHost, "127.0.0.1");
    EXPECT_EQ(c.destPort, 443);
    EXPECT_EQ(c.gateway, "https://gw.example:8443");
    EXPECT_EQ(c.minPoll, 20);
    EXPECT_EQ(c.maxPoll, 400);
    EXPECT_EQ(c.fastSend, 0);
    EXPECT_TRUE(c.dtuncon);
    EXPECT_TRUE(c.dtundestcon);
    EXPECT_EQ(c.backend, Configuration::QuvPost);
    EXPECT_EQ(c.proxySettings.authType, ProxySettings::NtlmSSPI);
    EXPECT_EQ(c.proxySettings.server, "proxy");
    EXPECT_EQ(c.proxySettings.port, 3128);
    EXPECT_EQ(c.proxySettings.loginString(), "DOM\\bob:pw");
    EXPECT_EQ(c.userAgent, "Agent 1.0");
    EXPECT_EQ(c.httpTimeout, 90000);
    EXPECT_TRUE(c.curlDebug);
    EXPECT_EQ(c.logLevel, 1);
    EXPECT_EQ(c.logFile, "/var/log/t.txt");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ConfigurationTest, DefaultsOfACompleteParse)
{
    ASSERT_FALSE(parse(required));
    const Configuration& c = configuration;
    EXPECT_EQ(c.listenAddress, "127.0.0.1");
    EXPECT_EQ(c.listenPort, 0);
    EXPECT_TRUE(c.portReuse);
    EXPECT_EQ(c.destHost, "example.net");
    EXPECT_EQ(c.destPort, 22);
    EXPECT_EQ(c.backend, Configuration::Tcp);
    EXPECT_EQ(c.gateway, "http://localhost:80");
    EXPECT_EQ(c.minPoll, 10);
    EXPECT_EQ(c.maxPoll, 500);
    EXPECT_EQ(c.fastSend, 50);
    EXPECT_FALSE(c.dtuncon);
    EXPECT_FALSE(c.dtundestcon);
    EXPECT_EQ(c.proxySettings.authType, ProxySettings::Auto);
    EXPECT_EQ(c.proxySettings.server, "");
    EXPECT_EQ(c.httpTimeout, 10000);
    EXPECT_FALSE(c.curlDebug);
    EXPECT_EQ(c.logLevel, 2);
    EXPECT_EQ(c.logFile, "");
    EXPECT_EQ(c.userAgent, "");
}

TEST_F(ConfigurationTest, HelpAndCstdinStopBeforeTheChecks)
{
    ASSERT_FALSE(parse({"--help"}));
    EXPECT_TRUE(configuration.help);
    EXPECT_EQ(configuration.logLevel, 0);
    EXPECT_EQ(configuration.gateway, "");

    Configuration other;
    ConfigurationParser otherParser(&other);
    ASSERT_FALSE(otherParser.parse(Args{"--cstdin", "--minPoll", "0"}));
    EXPECT_TRUE(other.cstdin);
    EXPECT_FALSE(other.help);
    EXPECT_EQ(other.minPoll, 10);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ConfigurationTest, ValuesThatAreRefused)
{
    const RefusedCase cases[] = {
        {{"--backend", "Tcp"}, "the option '--dest' is required but missing"},
        {{"--dest", "h:1"}, "the option '--backend' is required but missing"},
        {{}, "is required but missing"},
        {withRequired({"--listen", "8080"}), "'Bad listen'"},
        {withRequired({"--listen", "a:1:b"}), "'Bad listen'"},
        {withRequired({"--listen", "a:port"}), "'Bad listen'"},
        {{"--dest", "host", "--backend", "Tcp"}, "'Bad destination'"},
        {{"--dest", "h:1", "--backend", "tcp"}, "'Invalid backend'"},
        {withRequired({"--gateway", "ftp://gw"}), "'Invalid gateway'"},
        {withRequired({"--gateway", "htt"}), "'Invalid gateway'"},
        {withRequired({"--proxy", "bob:x:y@proxy"}), "'Invalid proxy'"},
        {withRequired({"--pauth", "basic"}), "'Invalid proxy auth type basic'"},
        {withRequired({"--minPoll", "0"}), "'Invalid polling interval'"},
        {withRequired({"--maxPoll", "0"}), "'Invalid polling interval'"},
        {withRequired({"--fastSend", "-1"}), "'Invalid fast send interval'"},
        {withRequired({"--minPoll", "600"}), "'Maximum pollinterval must be >= minimal polling interval'"},
        {withRequired({"--httpTimeout", "0"}), "'Invalid http timeout'"},
        {withRequired({"--minPoll", "ten"}), "minPoll"},
        {withRequired({"--portReuse", "maybe"}), "portReuse"},
        {withRequired({"--nonsense"}), "unrecognised option '--nonsense'"},
        {withRequired({"--h"}), "ambiguous"},
        {{"--dest", "h:1", "--backend", "Tcp", "--logFile"}, "logFile"},
        // The options library would rewrite these texts into themselves for ever.
        {withRequired({"--minPoll", "x%value%"}), "holds a '%name%' sequence"},
        {withRequired({"-%original_token%"}), "holds a '%name%' sequence"},
        {withRequired({"--minPoll", "%%value%"}), "holds a '%name%' sequence"},
        // Without a name between them two signs are no such sequence: the details are shown.
        {withRequired({"--minPoll", "100%%"}), "minPoll"},
    };
    for (const auto& c : cases) {
        const std::string line = lastLineOfRefusal(c.args);
        EXPECT_THAT(line, ::testing::StartsWith("[ Error][Configuration.cpp:"));
        EXPECT_THAT(line, ::testing::HasSubstr(c.logged)) << ::testing::PrintToString(c.args);
    }
}

TEST_F(ConfigurationTest, ARefusedValueNamesItsOptionAndPortsAndGatewaysAreChecked)
{
    const RefusedCase cases[] = {
        {withRequired({"--listen", "a:port"}), "('Bad listen') for option '--listen' is invalid"},
        {withRequired({"--listen", "127.0.0.1:65536"}), "('Bad listen') for option '--listen'"},
        {withRequired({"--listen", "127.0.0.1:-1"}), "('Bad listen') for option '--listen'"},
        {{"--dest", "h:0", "--backend", "Tcp"}, "('Bad destination') for option '--dest' is invalid"},
        {{"--dest", "h:65536", "--backend", "Tcp"}, "('Bad destination') for option '--dest'"},
        {{"--dest", "h:-22", "--backend", "Tcp"}, "('Bad destination') for option '--dest'"},
        {{"--dest", "h:1", "--backend", "tcp"}, "('Invalid backend') for option '--backend'"},
        {withRequired({"--gateway", "httpfoo"}), "('Invalid gateway') for option '--gateway' is invalid"},
        {withRequired({"--gateway", "http://"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--gateway", "https:/gw"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--gateway", "http://gw:0"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--gateway", "http://gw:70000"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--gateway", "http://gw:port"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--gateway", "http://g w"}), "('Invalid gateway') for option '--gateway'"},
        {withRequired({"--proxy", "bob:x:y@proxy"}), "('Invalid proxy') for option '--proxy'"},
        // A proxy word made of an address that did not parse: no proxy at "/" or at no host.
        {withRequired({"--proxy", "http:///"}), "('Invalid proxy') for option '--proxy'"},
        {withRequired({"--proxy", "socks5:///"}), "('Invalid proxy') for option '--proxy'"},
        {withRequired({"--proxy", "http://u:p@:3128/"}), "('Invalid proxy') for option '--proxy'"},
        {withRequired({"--proxy", "http://127.0.0.1:70000/"}), "('Invalid proxy') for option '--proxy'"},
        {withRequired({"--proxy", "http://127.0.0.1:-3128/"}), "('Invalid proxy') for option '--proxy'"},
        {withRequired({"--pauth", "basic"}), "for option '--pauth'"},
        {withRequired({"--minPoll", "0"}), "for option '--minPoll'"},
        {withRequired({"--maxPoll", "0"}), "for option '--maxPoll'"},
        {withRequired({"--fastSend", "-1"}), "for option '--fastSend'"},
        {withRequired({"--minPoll", "600"}), "for option '--maxPoll'"},
        {withRequired({"--httpTimeout", "0"}), "for option '--httpTimeout'"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(lastLineOfRefusal(c.args), ::testing::HasSubstr(c.logged)) << ::testing::PrintToString(c.args);
    for (const std::string gateway : {"http://gw", "https://gw:443/", "http://127.0.0.1:65535/tunnel", "https://gw//"})
        EXPECT_FALSE(parse(withRequired({"--gateway", gateway}))) << gateway;
    ASSERT_FALSE(parse({"--dest", "h:65535", "--backend", "Tcp", "--listen", "127.0.0.1:0"}));
    EXPECT_EQ(configuration.destPort, 65535);
    EXPECT_EQ(configuration.listenPort, 0);
}

// Values as long as a command line can carry are checked in one pass over their characters: a
// pattern matcher that recursed for each character ran out of stack on a gateway or an argument of
// some ten thousand characters.
TEST_F(ConfigurationTest, LongValuesAreCheckedWithoutRunningOutOfStack)
{
    const std::string run(200000, 'a');
    ASSERT_FALSE(parse(withRequired({"--gateway", "http://gw/" + run})));
    EXPECT_EQ(configuration.gateway, "http://gw/" + run);
    EXPECT_THAT(lastLineOfRefusal(withRequired({"--gateway", "http://" + run + " "})),
                ::testing::HasSubstr("('Invalid gateway') for option '--gateway'"));
    EXPECT_THAT(lastLineOfRefusal({"--dest", "%" + run}), ::testing::HasSubstr("'--backend' is required but missing"));
    EXPECT_THAT(lastLineOfRefusal({"--dest", "%" + run + "%"}), ::testing::HasSubstr("holds a '%name%' sequence"));
}

TEST_F(ConfigurationTest, ValuesThatAreAccepted)
{
    ASSERT_FALSE(parse(withRequired({"--listen", ":8080"})));
    EXPECT_EQ(configuration.listenAddress, "");
    EXPECT_EQ(configuration.listenPort, 8080);
    ASSERT_FALSE(parse(withRequired({"--listen", "10.0.0.1:99:"})));
    EXPECT_EQ(configuration.listenAddress, "10.0.0.1");
    EXPECT_EQ(configuration.listenPort, 99);
    ASSERT_FALSE(parse(withRequired({"--gateway", "https://gw//"})));
    EXPECT_EQ(configuration.gateway, "https://gw/");
    ASSERT_FALSE(parse(withRequired({"--gate", "http://short"}))) << "an unambiguous prefix names the option";
    EXPECT_EQ(configuration.gateway, "http://short");
    for (const std::string off : {"0", "false", "no", "off"}) {
        ASSERT_FALSE(parse(withRequired({"--portReuse", off})));
        EXPECT_FALSE(configuration.portReuse) << off;
    }
    ASSERT_FALSE(parse(withRequired({"--portReuse", "on"})));
    EXPECT_TRUE(configuration.portReuse);
}

TEST_F(ConfigurationTest, FailedChecksLeaveEarlierFieldsUpdated)
{
    EXPECT_TRUE(parse({"--dest", "far:9", "--backend", "Nope", "--listen", "0.0.0.0:1"}));
    EXPECT_EQ(configuration.listenAddress, "0.0.0.0");
    EXPECT_EQ(configuration.destHost, "far");
    EXPECT_EQ(configuration.backend, Configuration::Tcp);
}

TEST_F(ConfigurationTest, ProcessArgumentsSkipTheProgramName)
{
    std::vector<std::string> storage = {"tunnelclient", "--dest", "h:5", "--backend", "QuvPost"};
    std::vector<char*> argv;
    for (auto& arg : storage)
        argv.push_back(arg.data());
    ASSERT_FALSE(parser.parse(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(configuration.destPort, 5);
    EXPECT_EQ(configuration.backend, Configuration::QuvPost);
}

TEST_F(ConfigurationTest, ArgumentLinesAreSplitLikeAShellAndBadEscapesAreErrors)
{
    ASSERT_FALSE(parser.parseLine("--dest 'h:7' --backend Tcp --userAgent \"My Agent\""));
    EXPECT_EQ(configuration.destPort, 7);
    EXPECT_EQ(configuration.userAgent, "My Agent");

    EXPECT_TRUE(parser.parseLine("--dest h:7 --backend Tcp --userAgent bad\\q"));
    EXPECT_TRUE(log.contains("unknown escape sequence"));
    EXPECT_TRUE(parser.parseLine("--dest h:7 --backend Tcp\\"));
    EXPECT_TRUE(log.contains("cannot end with escape"));
    EXPECT_TRUE(parser.parseLine(""));
    EXPECT_TRUE(log.contains("is required but missing"));
    EXPECT_FALSE(parser.parseLine("--help"));
    EXPECT_TRUE(configuration.help);
}

TEST_F(ConfigurationTest, HelpListsTheOptions)
{
    ::testing::internal::CaptureStdout();
    parser.printHelp();
    const std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(help, ::testing::StartsWith("tunnelclient Options:\n"));
    EXPECT_THAT(help, ::testing::HasSubstr(" [[domain\\]username[:password]@]server[:p"));
    EXPECT_THAT(help, ::testing::HasSubstr("--pauth arg (=Auto)"));
    EXPECT_LT(help.find("--help"), help.find("--userAgent"));
    EXPECT_THAT(help, ::testing::EndsWith("\n\n"));
}

TEST(ParseHostPortTest, Table)
{
    struct Case {
        std::string text;
        bool valid;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"host:22", true, "host", 22},   {":80", true, "", 80},        {"h:+5", true, "h", 5},
        {"h:-1", true, "h", -1},         {"h:99999", true, "h", 99999}, {"h:1:", true, "h", 1},
        {"h", false, "untouched", 0},    {"", false, "untouched", 0},   {"a:b:c", false, "untouched", 0},
        {"h:", false, "untouched", 0},   {"h:x", false, "h", 0},        {"h:1 ", false, "h", 0},
    };
    for (const auto& c : cases) {
        std::string host = "untouched";
        int port = 0;
        EXPECT_EQ(parseHostPort(c.text, &host, &port), c.valid) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

} // namespace
} // namespace tx
