#include "transport/HTTP_Tunnel.h"

#include "support/DescriptorLimit.h"
#include "support/DetectPeers.h"
#include "support/FileLog.h"
#include "support/HttpTestServer.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/TunnelTestSupport.h"
#include "support/Worker.h"

#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "time/TestClock.h"
#include "transport/CACertStore.h"
#include "tunnel/Configuration.h"
#include "tunnel/HttpContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sl;
using Words = std::vector<std::string>;

namespace {

SmartPtr<HTTP_Tunnel::TunnelProperties> properties(const ProxyProperty& proxy = ProxyProperty())
{
    return SmartPtr<HTTP_Tunnel::TunnelProperties>(new HTTP_Tunnel::TunnelProperties(
        Url("https://gate.example"), Url::createFromServerAndPort("127.0.0.1", 443), proxy));
}

ProxyProperty basicProxy(const std::string& login, const std::string& password)
{
    ProxyProperty proxy;
    proxy.mBehaviour = HAS_PROXY;
    proxy.mAuthType = AUTH_BASIC;
    proxy.mAddress.mData.mProxyAddress = "10.0.0.8";
    proxy.mAddress.mData.mProxyPort = "3128";
    proxy.mLogin.mData.mLogin = login;
    proxy.mLogin.mData.mPassword = password;
    return proxy;
}

// Listening sockets on `count` consecutive loopback ports; the first port, or 0 when no such
// run of free ports was found.
class HeldPorts {
public:
    explicit HeldPorts(int count)
    {
        for (int tries = 0; tries < 50 && mSockets.empty(); ++tries) {
            const int first = listenOn(0);
            if (first < 0)
                return;
            mSockets.push_back(first);
            for (int i = 1; i < count && !mSockets.empty(); ++i) {
                const int next = listenOn(portOf(first) + i);
                if (next < 0)
                    release();
                else
                    mSockets.push_back(next);
            }
        }
    }
    ~HeldPorts() { release(); }
    int first() const { return mSockets.empty() ? 0 : portOf(mSockets.front()); }

private:
    static int listenOn(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    static int portOf(int fd)
    {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }
    void release()
    {
        for (int fd : mSockets)
            ::close(fd);
        mSockets.clear();
    }

    std::vector<int> mSockets;
};

// Reports of a tunnel, made on its thread and read on the test thread.
class TunnelReports {
public:
    void add(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mReports.push_back(text);
        mChanged.notify_all();
    }
    // Waits at most 10 s until the reports so far satisfy done.
    bool waitFor(const std::function<bool(const Words&)>& done)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(10), [&] { return done(mReports); });
    }
    Words all() const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mReports;
    }

private:
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    Words mReports;
};

bool anyReport(const Words& reports) { return !reports.empty(); }
bool endsWithDone(const Words& reports) { return !reports.empty() && reports.back() == "done"; }

// Keeps a loopback port taken for the test (a port some other program holds is as taken).
class TakenPort {
public:
    explicit TakenPort(uint16_t port) : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            ::listen(mSocket, 1);
    }
    ~TakenPort() { ::close(mSocket); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

private:
    int mSocket;
};

sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port that refuses every connection: bound, so that no other program takes it,
// but not listening.
class RefusingPort {
public:
    RefusingPort() : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address = loopbackAddress(0);
        socklen_t size = sizeof address;
        if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), size) == 0)
            ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(mSocket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port() const { return mPort; }

private:
    int mSocket;
    uint16_t mPort = 0;
};

// A local program's connection to the tunnel's loopback port, which makes the tunnel reach
// its gateway.
class LocalConnection {
public:
    explicit LocalConnection(int port) : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in address = loopbackAddress(static_cast<uint16_t>(port));
        if (::connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            mConnected = ::send(mSocket, "SSH-2.0-probe\r\n", 15, MSG_NOSIGNAL) == 15;
    }
    ~LocalConnection() { ::close(mSocket); }
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;
    bool connected() const { return mConnected; }

private:
    int mSocket;
    bool mConnected = false;
};

bool countIs(const Words& reports, size_t n) { return reports.size() == n; }

} // namespace

TEST(HTTPTunnelPortSearch, AnOccupiedRunOfPortsIsOneLineOnTheTerminalAndTheNextFreePortIsTaken)
{
    HeldPorts held(3);
    ASSERT_NE(held.first(), 0);
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    TunnelReports reports;
    ::testing::internal::CaptureStderr();
    worker.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
        SmartPtr<HTTP_Tunnel::TunnelProperties> search(new HTTP_Tunnel::TunnelProperties(
            Url("http://127.0.0.1:9"), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty()));
        search->mListenUrl.setPort(static_cast<unsigned>(held.first()));
        tunnel->start(search, [&](const Url& url) { reports.add("started " + url.getPort()); },
                      [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
    });
    const bool answered = reports.waitFor(anyReport);
    worker.run([&] { tunnel->exit([&] { reports.add("done"); }); });
    reports.waitFor(endsWithDone);
    worker.run([&] { tunnel.reset(); });
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    // The port after the held run, unless another program of a parallel run took that one
    // meanwhile: then the search went on to the next free one.
    const std::string started = reports.all().front();
    ASSERT_EQ(0u, started.rfind("started ", 0)) << started;
    const int port = std::stoi(started.substr(std::string("started ").size()));
    EXPECT_GE(port, held.first() + 3) << started;
    EXPECT_LT(port, held.first() + 3 + 16) << started;
    size_t lines = 0;
    const std::string inUse = std::strerror(EADDRINUSE);
    for (size_t at = terminal.find(inUse); at != std::string::npos; at = terminal.find(inUse, at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << terminal;
}

TEST(HTTPTunnelArguments, TheVectorWithAndWithoutAProxy)
{
    HTTP_Tunnel tunnel;
    ProxyProperty agent;
    agent.mUserAgent = "Melko/15";
    EXPECT_EQ(tunnel.getTunnelStartParams(properties(agent)),
              (Words{"--listen", "127.0.0.1:16000", "--dest", "127.0.0.1:443", "--backend", "QuvPost", "--dtuncon",
                     "--dtundestcon", "--portReuse", "0", "--gateway", "https://gate.example:443/", "--userAgent",
                     "Melko/15"}));
    const Words withProxy = tunnel.getTunnelStartParams(properties(basicProxy("user", "p@ss:w")));
    ASSERT_EQ(withProxy.size(), 18u);
    EXPECT_EQ(Words(withProxy.begin() + 14, withProxy.end()),
              (Words{"--pauth", "Basic", "--proxy", "http://user:p%40ss%3Aw@10.0.0.8:3128/"}));
    EXPECT_EQ(tunnel.getTunnelStartParams(properties(basicProxy("", "")))[17], "http://10.0.0.8:3128/");
    // A proxy saved without a port: libcurl's default proxy port, where route detection reached it.
    for (const char* unset : {"0", ""}) {
        ProxyProperty noPort = basicProxy("", "");
        noPort.mAddress.mData.mProxyPort = unset;
        const Words words = tunnel.getTunnelStartParams(properties(noPort));
        ASSERT_EQ(words.size(), 18u) << unset;
        EXPECT_EQ(words[17], "http://10.0.0.8:1080/") << unset;
    }
}

// The tunnel client splits the proxy word at '@', ':' and the backslash after the domain, and
// libcurl reads what it gets percent-escaped: a login reaches the proxy as typed only when every
// part of it, the NTLM domain too, passes those marks and '%' through the word unharmed. The
// proxy here, asking for Basic, shows the login ("domain\user:password") in its header.
TEST(HTTPTunnelArguments, TheProxyGetsTheLoginAsTyped)
{
    const struct {
        const char* domain;
        const char* login;
        const char* password;
        const char* basic; // Base64 of the login as the proxy must see it
    } logins[] = {
        {"CORP", "bob", "Qx7pw", "Q09SUFxib2I6UXg3cHc="},
        {"", "a b@c", "p@ss:w%41", "YSBiQGM6cEBzczp3JTQx"},
        {"CORP@EU:1", "bob", "pw", "Q09SUEBFVToxXGJvYjpwdw=="},
        {"50%41", "b%41b", "p\\w", "NTAlNDFcYiU0MWI6cFx3"},
    };
    tx::Context context;
    tx::test::HttpTestServer proxy{context,
                                   [](const tx::test::HttpRequestSeen&) { return tx::test::HttpReply{200, ""}; }};
    const std::string proxyUrl = proxy.url();
    HTTP_Tunnel tunnel;
    for (const auto& typed : logins) {
        SCOPED_TRACE(std::string(typed.domain) + " " + typed.login + " " + typed.password);
        ProxyProperty login = basicProxy(typed.login, typed.password);
        login.mLogin.mData.mDomain = typed.domain;
        login.mAddress.mData.mProxyAddress = "127.0.0.1";
        login.mAddress.mData.mProxyPort = proxyUrl.substr(proxyUrl.rfind(':') + 1);
        tx::Configuration read;
        const bool parsed = !tx::ConfigurationParser(&read).parse(tunnel.getTunnelStartParams(properties(login)));
        EXPECT_TRUE(parsed) << "the tunnel client refused the proxy word";
        if (!parsed)
            continue;
        tx::HttpContext http(context);
        http.proxySettings = read.proxySettings;
        bool answered = false;
        http.request(tx::HttpContext::Request("http://gateway.invalid/connect.cgi"),
                     [&](const tx::HttpContext::Response&) { answered = true; });
        ASSERT_TRUE(tx::test::runUntil(context, [&] { return answered; }));
        ASSERT_FALSE(proxy.requests().empty());
        EXPECT_TRUE(proxy.requests().back().hasHeaderLine(std::string("Proxy-Authorization: Basic ") + typed.basic));
    }
}

namespace {

// The tunnel's answer to a request for the url through the proxy, with a login of the scheme
// route detection learnt, as the tunnel client reads it from its command line (`sent`): one it
// did not learn is asked in Auto.
void askThroughProxy(const test_support::ScriptedProxy& proxy, const std::string& url,
                     std::optional<tx::HttpContext::Response>& response, AUTH_TYPE learntScheme = AUTH_UNKNOWN,
                     tx::ProxySettings::AuthType sent = tx::ProxySettings::Auto)
{
    ProxyProperty learnt = basicProxy("detector", "right");
    learnt.mAuthType = learntScheme;
    learnt.mAddress.mData.mProxyAddress = "127.0.0.1";
    learnt.mAddress.mData.mProxyPort = std::to_string(proxy.port);
    tx::Configuration read;
    ASSERT_FALSE(tx::ConfigurationParser(&read).parse(HTTP_Tunnel().getTunnelStartParams(properties(learnt))));
    ASSERT_EQ(read.proxySettings.authType, sent);
    tx::Context context;
    tx::HttpContext http(context);
    http.proxySettings = read.proxySettings;
    http.request(tx::HttpContext::Request(url), [&](const tx::HttpContext::Response& answer) { response = answer; });
    ASSERT_TRUE(tx::test::runUntil(context, [&] { return response.has_value(); }));
}

} // namespace

// A proxy of which route detection learnt no login scheme is asked in Auto, where libcurl sends
// the login only after the proxy's 407 has named a scheme. A proxy that hangs up after that 407
// without saying so, as an HTTP/1.0 proxy does, never sees the login that libcurl then sends on
// the closed connection: that is no refusal of the login, and the connect fails as a transfer
// would. A login the proxy did see and refuse, also on a connection it announced to close, and
// a proxy that asks only for Basic, which Auto never sends, still answer 407; so does one that
// hangs up after refusing the Basic login sent with the first request.
TEST(HTTPTunnelProxyLogin, OnlyAProxyThatSawTheLoginRefusesIt)
{
    const struct {
        std::vector<std::string> answers;
        long status; // of the connect
        bool sawLogin; // whether the proxy saw a login
        AUTH_TYPE scheme = AUTH_UNKNOWN; // the one detection learnt
        tx::ProxySettings::AuthType sent = tx::ProxySettings::Auto;
    } cases[] = {
        {{"drop407:Digest"}, 0, false}, {{"drop407:NTLM"}, 0, false},   {{"407:Digest"}, 407, true},
        {{"close407:Digest"}, 407, true}, {{"close407:NTLM"}, 407, true}, {{"drop407"}, 407, false},
        {{"drop407"}, 407, true, AUTH_BASIC, tx::ProxySettings::Basic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() + (c.scheme == AUTH_BASIC ? " to Basic" : " in Auto"));
        test_support::ScriptedProxy proxy(c.answers);
        ASSERT_TRUE(proxy.ready());
        std::optional<tx::HttpContext::Response> response;
        askThroughProxy(proxy, "https://127.0.0.1:9/connect.cgi", response, c.scheme, c.sent);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpCode, c.status);
        EXPECT_EQ(response->error.code, c.status == 0 ? tx::error::HttpTransferError : tx::error::NoError);
        const std::vector<std::string> seen = proxy.requests();
        EXPECT_EQ(std::any_of(seen.begin(), seen.end(), [](const std::string& line) { return line.back() != '-'; }),
                  c.sawLogin);
    }
}

// On the way to an http gateway libcurl asks the proxy again on a new connection after one that
// hung up after its 407, so the proxy judges the login. A proxy asking for NTLM, whose steps
// need one connection, that hangs up or closes after each 407 got a new connection with the
// login's first step again and again, thousands a second, until it was reported as the refusal
// it is: the refusal now comes at once, after no more 407s than a login of any method takes.
TEST(HTTPTunnelProxyLogin, AProxyThatClosesAfterEachNtlmStepIsAskedAFewTimesOnly)
{
    const struct {
        const char* answer;
        size_t asked; // at most
    } cases[] = {{"drop407:NTLM", 4}, {"close407:NTLM", 4}, {"drop407:Digest", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        test_support::ScriptedProxy proxy({c.answer});
        ASSERT_TRUE(proxy.ready());
        std::optional<tx::HttpContext::Response> response;
        askThroughProxy(proxy, "http://127.0.0.1:9/connect.cgi", response);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpCode, 407);
        EXPECT_EQ(response->error.code, tx::error::NoError);
        EXPECT_LE(proxy.requests().size(), c.asked);
        EXPECT_GE(proxy.requests().size(), 2u) << "the proxy saw the login";
    }
}

// The tunnel client reads the proxy word as host and port: a proxy whose address does not
// parse as one (an IPv6 address, another scheme or a port typed into the host field) gives
// no vector, so that the start is refused with a line that names the proxy, instead of a
// proxy at "/".
TEST(HTTPTunnelArguments, AProxyThatIsNoHostAndPortGivesNoVector)
{
    test_support::FileLog log;
    HTTP_Tunnel tunnel;
    const std::vector<std::string> hosts = {"::1", "[::1]", "socks5://p", "proxy.corp:8080", "proxy/x", ""};
    for (const std::string& host : hosts) {
        ProxyProperty proxy = basicProxy("user", "Qx7pw");
        proxy.mAddress.mData.mProxyAddress = host;
        EXPECT_EQ(tunnel.getTunnelStartParams(properties(proxy)), Words()) << host;
    }
    ProxyProperty port = basicProxy("", "");
    port.mAddress.mData.mProxyPort = "3128abc";
    EXPECT_EQ(tunnel.getTunnelStartParams(properties(port)), Words());
    log.release();
    for (const std::string& host : hosts)
        EXPECT_NE(log.text().find("proxy \"" + host + ":3128\""), std::string::npos) << host << "\n" << log.text();
    EXPECT_EQ(log.text().find("Qx7pw"), std::string::npos);
}

TEST(HTTPTunnelLife, AProxyThatIsNoHostAndPortRefusesTheStart)
{
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    TunnelReports reports;
    ProxyProperty proxy = basicProxy("", "");
    proxy.mAddress.mData.mProxyAddress = "::1";
    worker.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
        tunnel->start(Url("http://127.0.0.1:9"), Url::createFromServerAndPort("127.0.0.1", 443), proxy,
                      [&](const Url&) { reports.add("started"); },
                      [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
    });
    ASSERT_TRUE(reports.waitFor(anyReport));
    EXPECT_EQ(reports.all(), Words{"ended " + std::to_string(hx::hx_WrongParameter)});
    worker.run([&] { tunnel->exit([&] { reports.add("done"); }); });
    ASSERT_TRUE(reports.waitFor(endsWithDone));
    worker.run([&] { tunnel.reset(); });
}

TEST(HTTPTunnelArguments, ProxyOptionsOnlyForAKnownProxyAndTheCaFileOnlyWhenSet)
{
    HTTP_Tunnel tunnel;
    ProxyProperty proxy = basicProxy("u", "p");
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES);
    EXPECT_EQ(tunnel.getTunnelStartParams(properties(proxy)).size(), 14u);
    proxy.mBehaviour = NO_PROXY;
    EXPECT_EQ(tunnel.getTunnelStartParams(properties(proxy)).size(), 14u);
    for (const auto& [type, name] : {std::pair{AUTH_NOT_SUPPORTED, "Auto"}, std::pair{AUTH_UNKNOWN, "Auto"},
                                     std::pair{AUTH_NTLM, "Ntlm"}, std::pair{AUTH_NTLM_SSPI, "NtlmSSPI"},
                                     std::pair{AUTH_DIGEST, "Digest"}, std::pair{AUTH_NONE, "None"}}) {
        ProxyProperty typed = basicProxy("u", "p");
        typed.mAuthType = type;
        EXPECT_EQ(tunnel.getTunnelStartParams(properties(typed))[15], name);
    }
    tunnel.setCaFile("/tmp/operator_ca.pem");
    const Words words = tunnel.getTunnelStartParams(properties());
    EXPECT_EQ(Words(words.end() - 2, words.end()), (Words{"--caFile", "/tmp/operator_ca.pem"}));
}

// The operator's root configured for route detection reaches the tunnel too, through the CA
// store's file, unless the tunnel was given a CA file of its own.
TEST(HTTPTunnelArguments, WithoutItsOwnCaFileTheTunnelTrustsTheOperatorRootOfTheCaStore)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "operator.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    CACertStore::setFolder(folder.path());
    CACertStore::setOperatorRootCertificateFile(folder / "operator.pem");
    HTTP_Tunnel tunnel;
    const Words words = tunnel.getTunnelStartParams(properties());
    std::string caFile;
    ASSERT_TRUE(CACertStore::getCAFileName(caFile));
    EXPECT_EQ(Words(words.end() - 2, words.end()), (Words{"--caFile", caFile}));
    EXPECT_NE(test_support::readFile(caFile).find("MIIB"), std::string::npos);
    tunnel.setCaFile("/tmp/own_ca.pem");
    EXPECT_EQ(tunnel.getTunnelStartParams(properties()).back(), "/tmp/own_ca.pem");

    CACertStore::setOperatorRootCertificateFile("");
    CACertStore::setFolder("");
    EXPECT_EQ(HTTP_Tunnel().getTunnelStartParams(properties()).size(), 14u) << "no operator root: the client's own trust";
}

TEST(HTTPTunnelArguments, WithFileLoggingTheTunnelClientLogsBesideTheMainLog)
{
    test_support::FileLog log;
    ASSERT_TRUE(hx::FullLog::IsToFile());
    HTTP_Tunnel tunnel;
    const Words logging = {"--logLevel", "0", "--logFile",
                           hx::FullLog::logDirectory() + "/tunnel_" + hx::FullLog::logFile(), "--curlDebug"};
    EXPECT_EQ(hx::FullLog::logFile(), "melko.txt");
    const Words plain = tunnel.getTunnelStartParams(properties());
    ASSERT_EQ(plain.size(), 19u);
    EXPECT_EQ(Words(plain.begin() + 14, plain.end()), logging);
    const Words withProxy = tunnel.getTunnelStartParams(properties(basicProxy("user", "pw")));
    ASSERT_EQ(withProxy.size(), 23u);
    EXPECT_EQ(Words(withProxy.begin() + 14, withProxy.begin() + 19), logging);
    EXPECT_EQ(withProxy[19], "--pauth");
}

TEST(HTTPTunnelExitCodes, EveryCodeOfTheTunnelClientMapsToOneError)
{
    const std::pair<int, hx::ErrorID> table[] = {{0, hx::NoError}, {1, hx::hx_WrongParameter}, {2, hx::sl_AddrInUse},
                                                 {3, hx::sl_HTTP_TunnelConnectError}, {4, hx::sl_WrongProxyCredentials},
                                                 {8, hx::sl_ServerNotFound}, {16, hx::sl_DisconnectByUser},
                                                 {5, hx::hx_UnknownLibError}, {-1, hx::hx_UnknownLibError}};
    for (const auto& [code, error] : table)
        EXPECT_EQ(HTTP_Tunnel::getMelkoErrorId(code), error) << code;
}

TEST(HTTPTunnelLife, ARefusedVectorEndsWith100518AndExitFinishesTheThread)
{
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    TunnelReports reports;
    worker.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
        // A gateway URL the tunnel client refuses.
        tunnel->start(Url(), Url(), ProxyProperty(), [&](const Url&) { reports.add("started"); },
                      [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
    });
    ASSERT_TRUE(reports.waitFor(anyReport));
    EXPECT_EQ(reports.all(), Words{"ended 100518"});
    worker.run([&] { tunnel->stop(hx::sl_DisconnectByUser); tunnel->exit([&] { reports.add("done"); }); });
    ASSERT_TRUE(reports.waitFor([](const Words& all) { return all.size() == 2; }));
    EXPECT_EQ(reports.all().back(), "done");
    worker.run([&] { tunnel.reset(); });
}

TEST(HTTPTunnelLife, ATakenPortFoundWhileExitWaitsEndsTheTunnelWithoutTryingTheNextPort)
{
    // The last two ports are taken: a search that went on would try the last one, and a
    // search from a lower port would start a tunnel client that nothing stops.
    const TakenPort first(65534), last(65535);
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    SmartPtr<HTTP_Tunnel::TunnelProperties> searched = properties();
    searched->mListenUrl.setPort(65534);
    TunnelReports reports;
    worker.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
        tunnel->start(searched, [&](const Url&) { reports.add("started"); },
                      [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
        // Exit waits on this thread for the starting tunnel, running its report meanwhile.
        tunnel->exit([&] { reports.add("done"); });
    });
    ASSERT_TRUE(reports.waitFor(endsWithDone));
    worker.run([&] {
        EXPECT_EQ(reports.all(), (Words{"ended " + std::to_string(hx::sl_AddrInUse), "done"}));
        EXPECT_EQ(searched->mListenUrl.getPortAsInt(), 65534);
        EXPECT_EQ(tunnel->state(), 0u);
        tunnel.reset();
    });
}

// A stop waits 500 ms; a tunnel that ends on its own meanwhile takes the waiting stop with it,
// so that the stop can reach neither the next tunnel nor the next stop request.
TEST(HTTPTunnelLife, AStopWaitingWhenTheTunnelEndsOnItsOwnEndsWithIt)
{
    test_support::SteppedTimer timer;
    const RefusingPort gateway;
    ASSERT_NE(gateway.port(), 0);
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    TunnelReports reports;
    int port = 0;
    const auto start = [&] {
        worker.run([&] {
            tunnel->start(Url("http://127.0.0.1:" + std::to_string(gateway.port())),
                          Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty(),
                          [&](const Url& url) {
                              port = url.getPortAsInt();
                              reports.add("started");
                          },
                          [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
        });
    };
    const auto passMs = [&](int ms) {
        timer.ticks(ms / 16 + 2);
        worker.run([] {}); // the timer's call, posted to the owner
    };
    worker.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
    });
    start();
    ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 1); }));
    worker.run([&] { tunnel->stop(hx::sl_TimeOut); });
    {
        // The refused gateway ends the tunnel before its stop is due.
        const LocalConnection local(port);
        ASSERT_TRUE(local.connected());
        ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 2); }));
    }
    start();
    ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 3); }));
    passMs(600);
    worker.run([&] { tunnel->stop(hx::sl_DisconnectByUser); });
    passMs(600);
    ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 4); }));
    EXPECT_EQ(reports.all(), (Words{"started", "ended " + std::to_string(hx::sl_HTTP_TunnelConnectError), "started",
                                    "ended " + std::to_string(hx::sl_DisconnectByUser)}));
    worker.run([&] { tunnel->exit([&] { reports.add("done"); }); });
    ASSERT_TRUE(reports.waitFor(endsWithDone));
    worker.run([&] { tunnel.reset(); });
}

// A stop that gave up waiting for a start to listen leaves that start to be stopped once it
// listens, also when it listens on the next port after its own was taken: the owner, who asked
// for the stop, hears the end and no start, and no tunnel runs on to refuse the next start,
// which listens and is reported as started.
TEST(HTTPTunnelLife, AStartThatListensAfterItsStopGaveUpIsStoppedAndNotReported)
{
    for (const bool portTaken : {false, true}) {
        SCOPED_TRACE(portTaken ? "its port taken" : "its port free");
        test_support::SteppedTimer timer;
        const RefusingPort gateway;
        const HeldPorts held(portTaken ? 1 : 0);
        test_support::Worker worker;
        std::unique_ptr<HTTP_Tunnel> tunnel;
        TunnelReports reports;
        const auto start = [&](const std::string& started) {
            SmartPtr<HTTP_Tunnel::TunnelProperties> properties(
                new HTTP_Tunnel::TunnelProperties(Url("http://127.0.0.1:" + std::to_string(gateway.port())),
                                                  Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty()));
            if (portTaken)
                properties->mListenUrl.setPort(static_cast<unsigned>(held.first()));
            tunnel->start(properties, [&reports, started](const Url&) { reports.add(started); },
                          [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
        };
        // The tunnel thread is kept busy, so the start stays in state 1.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        worker.run([&] {
            tunnel = std::make_unique<HTTP_Tunnel>();
            tunnel->init();
            tunnel->post2TunnelContext(
                hx::delegate::makeFunctorBox([released] { released.wait_for(std::chrono::seconds(60)); }));
            start("started");
        });
        worker.thread().post(hx::delegate::makeFunctorBox([&] {
            tunnel->stop(hx::sl_DisconnectByUser);
            reports.add("stop returned");
        }));
        // The stop waits on the worker for 15 s of the process clock.
        for (int round = 0; round < 100 && reports.all().empty(); ++round) {
            hx::time::test_clock::advance(16000ull * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(reports.all(), Words{"stop returned"});
        release.set_value();
        const auto ended = [](const Words& all) { return all.size() > 1 && all.back().rfind("ended", 0) == 0; };
        // The start's report and the stop's timer call run on the worker.
        const auto passUntil = [&](const std::function<bool(const Words&)>& done) {
            for (int round = 0; round < 200 && !done(reports.all()); ++round) {
                timer.ticks(4);
                worker.run([] {});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        passUntil(ended);
        const std::string byUser = "ended " + std::to_string(hx::sl_DisconnectByUser);
        EXPECT_EQ(reports.all(), (Words{"stop returned", byUser}));
        worker.run([&] { start("started again"); });
        passUntil([&](const Words& all) { return all.back() != byUser; });
        EXPECT_EQ(reports.all(), (Words{"stop returned", byUser, "started again"}));
        worker.run([&] { tunnel->exit([&] { reports.add("done"); }); });
        passUntil(endsWithDone);
        ASSERT_TRUE(endsWithDone(reports.all()));
        worker.run([&] { tunnel.reset(); });
    }
}

// A tunnel that cannot have what it runs on fails its start, so that the network tries its
// next route, and the process goes on: started with no descriptor left (its event loop cannot
// be made), or with a thread that could not be made at init, which is made at the next start
// once threads can be made; its exit calls back at once. The limits are the whole process's,
// so a child plays each.
TEST(HTTPTunnelShortage, AStartWithoutWhatTheTunnelRunsOnFailsAndTheProcessGoesOn)
{
    for (const char* shortage : {"descriptors", "thread"}) {
        SCOPED_TRACE(shortage);
        EXPECT_EQ(test_support::rerunTestProgram("HTTPTunnelChild.StartsShortOf", {{"MELKO_CHILD_SHORTAGE", shortage}}),
                  0);
    }
}

TEST(HTTPTunnelChild, StartsShortOf)
{
    const char* shortage = std::getenv("MELKO_CHILD_SHORTAGE");
    if (!shortage)
        GTEST_SKIP() << "played by a second process of HTTPTunnelShortage";
    const bool ofThreads = std::string(shortage) == "thread";
    ASSERT_TRUE(!ofThreads || test_support::bindToTheProcessLimit());
    test_support::Worker worker;
    std::unique_ptr<HTTP_Tunnel> tunnel;
    TunnelReports reports;
    const auto start = [&] {
        tunnel->start(Url("http://127.0.0.1:9"), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty(),
                      [&](const Url&) { reports.add("started"); },
                      [&](hx::ErrorID e) { reports.add("ended " + std::to_string(e)); });
    };
    const std::string shortageEnd = "ended " + std::to_string(hx::sl_InsufficientRessources);
    if (ofThreads) {
        test_support::NoNewThreads limit;
        ASSERT_TRUE(limit.taken());
        std::unique_ptr<HTTP_Tunnel> neverStarted;
        worker.run([&] {
            tunnel = std::make_unique<HTTP_Tunnel>();
            tunnel->init();
            start();
            neverStarted = std::make_unique<HTTP_Tunnel>();
            neverStarted->init();
            neverStarted->exit([&] { reports.add("done"); });
        });
        ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 2); }));
        EXPECT_EQ(reports.all(), (Words{shortageEnd, "done"}));
        worker.run([&] { neverStarted.reset(); });
        limit.lift();
        worker.run(start);
        ASSERT_TRUE(reports.waitFor([](const Words& all) { return countIs(all, 3); }));
        EXPECT_EQ(reports.all().back(), "started");
    } else {
        worker.run([&] {
            tunnel = std::make_unique<HTTP_Tunnel>();
            tunnel->init();
        });
        test_support::NoDescriptorsLeft full;
        worker.run(start);
        ASSERT_TRUE(reports.waitFor(anyReport));
        full.giveBack();
        EXPECT_EQ(reports.all(), Words{shortageEnd});
    }
    worker.run([&] { tunnel->exit([&] { reports.add("done"); }); });
    ASSERT_TRUE(reports.waitFor(endsWithDone));
    worker.run([&] { tunnel.reset(); });
}

