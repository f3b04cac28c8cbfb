/*
 * Puts the network peers of a test in place and reports what they saw. DetectServer speaks a line
 * protocol, one answer line for each request line, over pipes to a python3 child of its own or
 * over a Unix socket to a server already running; mControl tells the two apart and picks the
 * wording of the commands. The proxies read configuration written to a temporary folder and run as
 * child processes, while CannedHttpPeer answers from a thread inside the test program. Trouble
 * while setting up shows as ready() being false, so ask it before relying on a peer.
 */
#include "support/DetectPeers.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

std::string readLine(FILE* from)
{
    std::string line;
    int c;
    while ((c = fgetc(from)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    return line;
}

// The number after "name": in a flat JSON object line.
unsigned numberAfter(const std::string& line, const std::string& name)
{
    // The 4 skips the two quotes, the colon and the space: in {"relay": 8080} the key is found at
    // 1, and 1 + 5 + 4 = 10 is where 8080 starts. A missing name gives 0, which callers read as
    // "no such port".
    const size_t at = line.find("\"" + name + "\": ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(line.c_str() + at + name.size() + 4));
}

std::string textAfter(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\": \"";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size();
    // Without a closing quote the length becomes huge and substr stops at the end of the line.
    // Escapes are not decoded, so a value ends at its first quote.
    return line.substr(start, line.find('"', start) - start);
}

// The kernel takes an id map only in one write.
bool writeAtOnce(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// An ordinary user gets the network namespace within a user namespace of its own, keeping its
// own ids there: mapped to root, the programs under test would take themselves for root. The
// programs the tests start lose the namespace's capabilities when they are executed, so the
// namespace lets every program take the ports below 1024 (the detect server's 80 and 443).
bool enterOwnUserNamespace()
{
    // Read before unshare: inside the new namespace the ids show as the overflow id until the maps
    // are written. For uid 1000 the map reads "1000 1000 1", one id mapped to itself.
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    // The order matters: the kernel refuses an unprivileged gid_map until setgroups is denied.
    // CLONE_NEWUSER also fails in a process that has more than one thread.
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && writeAtOnce("/proc/self/uid_map", uid + " " + uid + " 1") &&
           writeAtOnce("/proc/self/setgroups", "deny") && writeAtOnce("/proc/self/gid_map", gid + " " + gid + " 1") &&
           writeAtOnce("/proc/sys/net/ipv4/ip_unprivileged_port_start", "0");
}

// Done by the process itself, which holds the namespace's capabilities that a started "ip"
// would not.
bool bringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq loopback{};
    std::snprintf(loopback.ifr_name, sizeof loopback.ifr_name, "lo");
    bool up = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    close(fd);
    return up;
}

// The head and the body its length announces, so that closing leaves nothing unread.
void readRequest(int connection)
{
    std::string request;
    char buffer[4096];
    for (;;) {
        const size_t head = request.find("\r\n\r\n");
        const size_t length = request.find("Content-Length: ");
        // With the blank line found at 60 and "Content-Length: 5", the request is complete at 60 +
        // 4 + 5 = 69 bytes. Without the header, spelled exactly so, the body counts as empty.
        const size_t body = length == std::string::npos ? 0 : std::strtoul(request.c_str() + length + 16, nullptr, 10);
        if (head != std::string::npos && request.size() >= head + 4 + body)
            return;
        // The two seconds apply to each wait, not to the whole request; a silent or closed
        // connection ends the reading and is answered all the same.
        pollfd readable{connection, POLLIN, 0};
        const ssize_t got = ::poll(&readable, 1, 2000) == 1 ? ::recv(connection, buffer, sizeof buffer, 0) : 0;
        if (got <= 0)
            return;
        request.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace

bool enterPrivateNetwork()
{
    // The static keeps the first outcome, failure included, so later calls neither unshare again
    // nor retry.
    static const bool entered = [] {
        if (std::getenv("MELKO_TEST_SERVER"))
            return true;
        const bool inNamespace = geteuid() == 0 ? unshare(CLONE_NEWNET) == 0 : enterOwnUserNamespace();
        return inNamespace && bringLoopbackUp();
    }();
    return entered;
}

std::string httpAnswer(const char* status, const std::string& headers, const std::string& body)
{
    // Content-Length follows the headers directly, so a header without its CRLF would swallow it.
    // The body is counted in bytes: "hi" gives 2.
    return std::string("HTTP/1.0 ") + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

CannedHttpPeer::CannedHttpPeer(const char* address, std::string answer, uint16_t port)
    : mAnswer(std::move(answer)), mListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Lets a new peer bind the port while connections of an earlier one still linger in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    mReady = ::bind(mListener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(mListener, 8) == 0;
    // The thread starts last, once the listener works; a failed bind leaves no thread, which is
    // why the destructor asks joinable().
    if (mReady)
        mServing = std::thread([this] { serve(); });
}

CannedHttpPeer::~CannedHttpPeer()
{
    // The listener is closed only after the join, because serve() polls it until it sees mStop. An
    // idle thread notices within about 50 ms, one reading a request only after readRequest
    // returns.
    mStop = true;
    if (mServing.joinable())
        mServing.join();
    ::close(mListener);
}

void CannedHttpPeer::serve()
{
    // Connections are served one after the other, so a slow asker holds up the next, which waits
    // in the listen backlog. The short poll timeout is what brings the loop back to mStop.
    while (!mStop) {
        pollfd waiting{mListener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) != 1)
            continue;
        const int connection = ::accept(mListener, nullptr, nullptr);
        if (connection < 0)
            continue;
        readRequest(connection);
        // Counted before the answer goes: the asker may read the whole answer and look at the
        // count before this thread would come back from the send.
        ++mAnswered;
        ::send(connection, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
}

std::string sourceRoot()
{
    // Climbs from the program's directory to the nearest one holding detect.py, so the build
    // directory has to lie within the source tree. The file system root itself is not tried, and
    // no match gives an empty string.
    std::filesystem::path at = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (; !at.empty() && at != at.root_path(); at = at.parent_path())
        if (std::filesystem::exists(at / "testing/connection_server/detect.py"))
            return at.string();
    return {};
}

DetectServer::DetectServer()
{
    if (const char* document = std::getenv("MELKO_TEST_SERVER")) {
        connectToServer(document);
        return;
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return;
    const std::string script = sourceRoot() + "/testing/connection_server/detect.py";
    mPid = fork();
    if (mPid == 0) {
        // A process group of its own lets the destructor's kill(-mPid) reach the server's children
        // too.
        setpgid(0, 0);
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[1]);
        close(fromChild[0]);
        execlp("python3", "python3", script.c_str(), "--folder", mFolder.path().c_str(), static_cast<char*>(nullptr));
        // Leaves without flushing stdio buffers or running exit handlers copied from the test
        // program. The parent then reads end of file instead of a ports line, finds relay port 0
        // and stays not ready.
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or readLine would wait forever on a server
    // that died without printing its line.
    close(toChild[0]);
    close(fromChild[1]);
    mToServer = fdopen(toChild[1], "w");
    mFromServer = fdopen(fromChild[0], "r");
    const std::string ports = readLine(mFromServer);
    mRelayPort = static_cast<unsigned short>(numberAfter(ports, "relay"));
    mCaFile = textAfter(ports, "ca");
    mReady = mRelayPort != 0 && numberAfter(ports, "http") == 80 && numberAfter(ports, "https") == 443;
}

void DetectServer::connectToServer(const std::string& document)
{
    const std::string text = readFile(document);
    mRelayPort = static_cast<unsigned short>(numberAfter(text, "relay_port"));
    mCaFile = textAfter(text, "ca_file");
    const std::string controlPath = textAfter(text, "control");
    mControl = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", controlPath.c_str());
    if (connect(mControl, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return;
    // Each stream gets a duplicate because fclose closes the descriptor beneath it; mControl stays
    // open on its own and keeps shared() true.
    mToServer = fdopen(dup(mControl), "w");
    mFromServer = fdopen(dup(mControl), "r");
    mReady = mRelayPort != 0;
    // Must follow mReady, since command() sends nothing before that. It moves mSince past calls
    // made by earlier tests.
    takeLog(); // start from now
}

std::string DetectServer::callsOf(const std::string& component)
{
    // A component not asked before starts from 0. The answer {"calls": [{"a": 1}], "next": 7}
    // returns {"a": 1} without the brackets and makes 7 the next starting point. The end is
    // searched from the back, so similar text within a call does not cut the list short.
    const std::string answer = command("{\"op\": \"calls\", \"component\": \"" + component +
                                       "\", \"since\": " + std::to_string(mSince[component]) + "}");
    mSince[component] = numberAfter(answer, "next");
    const size_t start = answer.find("\"calls\": [");
    const size_t end = answer.rfind("], \"next\"");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return answer.substr(start + 10, end - start - 10);
}

DetectServer::~DetectServer()
{
    if (mControl >= 0) {
        fclose(mToServer);
        fclose(mFromServer);
        close(mControl);
        return;
    }
    if (mToServer) {
        if (mReady)
            fputs("quit\n", mToServer);
        fclose(mToServer);
    }
    if (mFromServer)
        fclose(mFromServer);
    // mPid is still -1 if no child was forked, and negating that would signal process 1. The
    // waitpid reaps the child, so no zombie is left behind.
    if (mPid > 0) {
        kill(-mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
}

std::string DetectServer::command(const std::string& line)
{
    // One that never got ready may have ended: the line would end the test program by SIGPIPE
    // instead of failing its cases.
    if (!mReady)
        return {};
    // Without the flush the line would sit in the stdio buffer while both sides wait for each
    // other.
    fputs((line + "\n").c_str(), mToServer);
    fflush(mToServer);
    return readLine(mFromServer);
}

void DetectServer::fault(const std::string& name, bool on)
{
    // The answer is of no interest here, but command() still reads it; left in the stream, it
    // would be taken for the answer to the next command.
    if (!shared()) {
        command("fault " + name + (on ? " on" : " off"));
        return;
    }
    // The connection server's front owns the HTTPS port and refuses it by a fault of its own.
    const std::string serverFault = name == "detect-no-https" ? "front-https-refuse" : name;
    command("{\"op\": \"fault\", \"name\": \"" + serverFault + "\", \"on\": " + (on ? "true" : "false") + "}");
}

std::string DetectServer::takeLog()
{
    if (!shared())
        return command("log");
    // The separator appears only when both lists have entries: detect "{x}" with an empty relay
    // gives "[{x}]", and two empty lists give "[]".
    const std::string detect = callsOf("detect"), relay = callsOf("relay");
    return "[" + detect + (detect.empty() || relay.empty() ? "" : ", ") + relay + "]";
}

HttpProxy::HttpProxy(Kind kind, const std::string& user, const std::string& password) : port(freeLoopbackPort())
{
    // A squid started by root switches to a user of its own, which has to be able to enter the
    // folder; the 0644 modes in startSquid serve the same end.
    chmod(mFolder.path().c_str(), 0755);
    if (kind == TinyproxyBasic)
        startTinyproxy(user, password);
    else
        startSquid(kind == SquidDigest, user, password);
}

void HttpProxy::startTinyproxy(const std::string& user, const std::string& password)
{
    const std::string config = mFolder / "tinyproxy.conf";
    writeFile(config, "Port " + std::to_string(port) +
                          "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nConnectPort 443\n"
                          "LogLevel Critical\nBasicAuth " + user + " " + password + "\n");
    mProcess = std::make_unique<PeerProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", config});
}

void HttpProxy::startSquid(bool digest, const std::string& user, const std::string& password)
{
    const std::string passwords = mFolder / "passwords";
    std::string auth;
    if (digest) {
        writeFile(passwords, user + ":" + password + "\n");
        // The digest helper reads the password in plain text, whereas the basic one below compares
        // against a crypt-style hash, hence the openssl call.
        auth = "auth_param digest program /usr/lib/squid/digest_file_auth " + passwords +
               "\nauth_param digest realm detect\nauth_param digest children 2\n";
    } else {
        FILE* hash = popen(("openssl passwd -apr1 '" + password + "'").c_str(), "r");
        std::string line;
        if (hash) {
            line = readLine(hash);
            pclose(hash);
        }
        writeFile(passwords, user + ":" + line + "\n");
        auth = "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + passwords +
               "\nauth_param basic realm detect\nauth_param basic children 2\n";
    }
    chmod(passwords.c_str(), 0644);
    const std::string config = mFolder / "squid.conf";
    // Squid applies the first http_access rule that matches: a CONNECT to a port other than 443 is
    // refused whatever the login, then a valid login is let in, and the rest is denied.
    writeFile(config, "http_port 127.0.0.1:" + std::to_string(port) + "\n" + auth +
                          "acl login proxy_auth REQUIRED\nacl SSL_ports port 443\nacl CONNECT method CONNECT\n"
                          "http_access deny CONNECT !SSL_ports\nhttp_access allow login\nhttp_access deny all\n"
                          "pid_filename none\naccess_log none\ncache_log /dev/null\ncache deny all\n"
                          "shutdown_lifetime 0 seconds\nforwarded_for delete\n");
    chmod(config.c_str(), 0644);
    // by its full path: an ordinary user's PATH holds no /usr/sbin
    mProcess = std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/sbin/squid", "-N", "-f", config});
}

ScriptedProxy::ScriptedProxy(const std::vector<std::string>& answers, const std::string& login)
{
    std::vector<std::string> argv = {"python3", sourceRoot() + "/testing/scripted_proxy.py", "--log",
                                     mFolder / "requests", "--login", login};
    // The answers go last, as positional arguments in the order they are to be given.
    argv.insert(argv.end(), answers.begin(), answers.end());
    mProcess = std::make_unique<PeerProcess>(argv, PeerProcess::Output::Piped);
    const std::string line = mProcess->firstLine(10000);
    // "listening 4711" sets port to 4711, the 10 being the length of the prefix. Any other first
    // line leaves port 0, which ready() reports as failure.
    if (line.rfind("listening ", 0) == 0)
        port = static_cast<unsigned short>(std::atoi(line.c_str() + 10));
}

std::vector<std::string> ScriptedProxy::requests() const
{
    std::vector<std::string> lines;
    std::string line;
    // A line counts once its newline is written, so a record the proxy is still writing is left
    // out.
    for (char c : readFile(mFolder / "requests")) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

} // namespace test_support
