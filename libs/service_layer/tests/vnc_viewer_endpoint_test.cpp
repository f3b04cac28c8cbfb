// The VNC viewer endpoint against the scripted RFB server behind a fake local forwarding, with
// the Qt application of this process on the main thread as the endpoint's owner: connecting
// once per URL and again after disconnectAll or a failure, the passphrase cases, the ends of a
// connection, the monitor layout, pointer masks and position translation, the picture across a
// size change and copied while updates arrive, and clipboard text both ways; and a connection's
// mailbox alone, for a leave that comes after the connection's thread has ended.
#include "LibraryLifetime.h"
#include "log/FullLog.h"
#include "private/MelkoApplication.h"
#include "remote_access/rdp/RdpRemoteAccessEndpoint.h"
#include "remote_access/vnc/LocalClipboardChanges.h"
#include "remote_access/vnc/VncConnectionMailbox.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"
#include "support/QtSanitizerHooks.h"
#include "support/DescriptorLimit.h"
#include "support/RfbScriptServer.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "command_line/CommandLine.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using rfb_test::RfbScriptServer;
using service::VncRemoteAccessEndpoint;
using service::remote_control::KeyboardAction;
using service::remote_control::MouseAction;
using service::remote_control::MODIFIERS;

// The log lines as they reach the log's receivers, since the running case began: the cases
// wait for exact counts of texts that other cases log as well.
struct LogLines {
    // Forgets the lines logged so far. They reach the receivers later, in order, on the log's
    // own thread: once a line logged now has come, all of them have.
    static bool startAfresh()
    {
        static int cases = 0;
        const std::string mark = "log lines of case " + std::to_string(++cases) + " begin here";
        hx::FullLog(hx::LogProfile) << mark;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count(mark) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        clear();
        return true;
    }
    static void onLine(int, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock());
        all().push_back(text);
    }
    static int count(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(lock());
        int found = 0;
        for (const std::string& line : all())
            found += line.find(part) != std::string::npos;
        return found;
    }
    static std::mutex& lock()
    {
        static std::mutex guard;
        return guard;
    }
    static std::vector<std::string>& all()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> hold(lock());
        all().clear();
    }
};

class QtApplication : public testing::Environment {
public:
    void SetUp() override
    {
        // Records up to profile level to the console and the log's receivers.
        hx::commandLineInterface::globalInstance("--enableLog 20 4");
        hx::MelkoApplication::GetDynamicSingletonPtr("vnc viewer endpoint test");
        hx::InitializeManager();
        hx::FullLog::GetLogEvent().connect(&LogLines::onLine);
    }
    void TearDown() override
    {
        hx::FullLog::GetLogEvent().disconnect(&LogLines::onLine);
        hx::ReleaseManager();
        hx::MelkoApplication::ReleaseSingleton();
    }
};
const auto* const environment = testing::AddGlobalTestEnvironment(new QtApplication);

// Serves the main thread's queued calls until the condition holds, for up to twenty seconds
// (or as long as given).
bool serveUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Forwards every requested URL to the next scripted server, in order; without one left the
// forwarding fails. Answers on the calling thread, one queue turn later, as the server
// connection does; or, when held, once the case gives it.
class FakeForwarding : public service::LocalConnectionService {
public:
    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                const FailureCallback& onFailure) override
    {
        requests.push_back(url);
        if (targets.empty())
            return answer([onFailure] { onFailure(hx::sl_NotConnectedToServer); });
        const sl::Url local("127.0.0.1", unsigned(targets.front()));
        targets.pop_front();
        answer([this, onSuccess, local] {
            onSuccess(local);
            ++answered;
        });
    }
    // The answer to the next request waits for giveHeldAnswer.
    void holdNextAnswer() { holdsNext = true; }
    // Gives the held answer right here, outside any turn of the main thread's queue: what
    // the connection thread then reports to its owner stays queued until the case serves the
    // queue. A turn that serves an answer may serve such a report too, since the queue's drain
    // also runs what is posted while it runs.
    // False when no answer was held.
    bool giveHeldAnswer()
    {
        const std::function<void()> given = held;
        held = nullptr;
        if (given)
            given();
        return bool(given);
    }
    std::deque<int> targets;
    std::vector<sl::Url> requests;
    // The forwardings handed to the endpoint so far.
    int answered = 0;
    // Answers still in the main thread's queue.
    int waiting = 0;

private:
    void answer(const std::function<void()>& call)
    {
        if (holdsNext) {
            holdsNext = false;
            held = call;
            return;
        }
        ++waiting;
        hx::threading::post2current(hx::delegate::makeFunctorBox([this, call] {
            --waiting;
            call();
        }));
    }
    bool holdsNext = false;
    std::function<void()> held;
};

// The outcomes of explicit connection attempts and the endpoint's signals, as they arrive.
struct Observer : hx::delegate::CallBack {
    ~Observer() override { disconnect_all(); }
    void watch(VncRemoteAccessEndpoint& endpoint)
    {
        endpoint.geometryChangedSignal.connect(this, &Observer::onGeometry);
        endpoint.getMouseEvent().connect(this, &Observer::onMouse);
    }
    void onGeometry() { ++geometryChanges; }
    // Connection-thread signals: copies only, read after serving the main thread.
    void onMouse(const MouseAction& action)
    {
        std::lock_guard<std::mutex> hold(lock);
        cursor.push_back(QPoint(action.position().x, action.position().y));
    }
    std::vector<QPoint> cursorPositions()
    {
        std::lock_guard<std::mutex> hold(lock);
        return cursor;
    }
    boost::function<void()> success()
    {
        return [this] { ++successes; };
    }
    boost::function<void(hx::ErrorID)> failure()
    {
        return [this](hx::ErrorID error) { failures.push_back(error); };
    }

    int geometryChanges = 0;
    int successes = 0;
    std::vector<hx::ErrorID> failures;
    std::mutex lock;
    std::vector<QPoint> cursor;
};

const sl::Url cRemote("vnc://10.1.2.3:5900");
const std::string cEstablished = "Connection to server vnc://10.1.2.3:5900/ established";

sl::Url withPassphrase(const std::string& passphrase)
{
    return sl::Url("vnc://10.1.2.3:5900", "", passphrase, "");
}

// A key event as the client sends it: the server scripts use them to wait for the test.
std::string keyMessage(int key, bool down = true)
{
    char hex[32];
    snprintf(hex, sizeof hex, "04%02x00000000%04x", down ? 1 : 0, key);
    return hex;
}

class VncViewerEndpoint : public testing::Test {
protected:
    VncViewerEndpoint()
    {
        forwarding = SmartPtr<FakeForwarding>(new FakeForwarding);
        repository.registerType("NetworkConnectionService", forwarding);
    }
    // A case may end with the answer to its last forwarding request still queued (a switch to
    // another screen just before it disconnects): it is delivered here, while the forwarding
    // lives, and not in the next case.
    ~VncViewerEndpoint() override { EXPECT_TRUE(serveUntil([&] { return forwarding->waiting == 0; })); }
    void SetUp() override { ASSERT_TRUE(LogLines::startAfresh()) << "the log's own thread stands"; }
    std::unique_ptr<RfbScriptServer> server(const std::string& scenario)
    {
        auto started = std::make_unique<RfbScriptServer>(scenario, true);
        forwarding->targets.push_back(started->port());
        return started;
    }
    std::unique_ptr<VncRemoteAccessEndpoint> endpoint()
    {
        auto made = std::make_unique<VncRemoteAccessEndpoint>(repository);
        observer.watch(*made);
        return made;
    }
    void press(VncRemoteAccessEndpoint& viewer, int key) { viewer.controlKeyboard(KeyboardAction(key, key, true)); }

    service::ServiceRepository repository;
    SmartPtr<FakeForwarding> forwarding;
    Observer observer;
};

TEST_F(VncViewerEndpoint, OneUrlConnectsOnceUntilDisconnectAllOrAFailureAndEveryEndIsLogged)
{
    auto first = server(rfb_test::noneHandshake() + "wait\n");
    auto second = server(rfb_test::noneHandshake() + "close\n");
    auto third = server(rfb_test::noneHandshake() + "wait\n");
    auto viewer = endpoint();

    viewer->connect(cRemote);
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
    EXPECT_EQ(forwarding->requests.size(), 1u) << "the same URL again does nothing";
    EXPECT_TRUE(forwarding->requests[0].equals(cRemote));

    viewer->disconnectAll();
    EXPECT_EQ(first->verdict(), "ok") << "the connection is closed when disconnectAll returns";
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_DisconnectByUser") == 1; }));

    // The second server closes the connection; the failure forgets the URL, so it connects again.
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_ConnectionClosed") == 1; }));
    EXPECT_EQ(second->verdict(), "ok");
    // The same screen again: its picture and layout stay until the new connection's arrive.
    ASSERT_TRUE(viewer->image());
    ASSERT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 4, 3)});
    viewer->connect(cRemote);
    EXPECT_TRUE(viewer->image()) << "a reconnect to the same screen forgot its picture";
    EXPECT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 4, 3)});
    ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 3; }));
    viewer->disconnect();
    EXPECT_EQ(third->verdict(), "ok");
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_DisconnectByUser") == 2; }));
    EXPECT_EQ(forwarding->requests.size(), 3u);
    EXPECT_EQ(LogLines::count("Connection to address vnc://10.1.2.3:5900/ failed due to sl_"), 3);
}

// A scenario of the RFB client's own scripted cases.
std::string scenarioText(const std::string& name)
{
    std::ifstream file(std::string(RFB_SCENARIOS) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(VncViewerEndpoint, ThePassphraseDecidesTheHandshake)
{
    struct Case {
        const char* scenario;
        const char* passphrase;
        hx::ErrorID outcome; // NoError: connected
    };
    const Case cases[] = {
        {"vnc_auth_empty_password.rfb", nullptr, hx::sl_InvalidServerAddress},
        {"vnc_auth_failed_3_8.rfb", "wrong", hx::sl_ClientWrongPassword},
        {"security_2_18.rfb", "secret", hx::NoError},
        {"", nullptr, hx::NoError}, // security None
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto scripted = server(c.scenario[0] ? scenarioText(c.scenario) : rfb_test::noneHandshake() + "wait\n");
        auto viewer = std::make_unique<VncRemoteAccessEndpoint>(repository);
        Observer outcomes;
        viewer->connect(c.passphrase ? withPassphrase(c.passphrase) : cRemote, outcomes.success(), outcomes.failure());
        ASSERT_TRUE(serveUntil([&] { return outcomes.successes + outcomes.failures.size() > 0; }));
        if (c.outcome == hx::NoError) {
            EXPECT_EQ(outcomes.successes, 1);
            viewer->disconnect();
            ASSERT_TRUE(serveUntil([&] { return outcomes.failures.size() == 1; }));
            EXPECT_EQ(outcomes.failures[0], hx::sl_DisconnectByUser);
        } else {
            EXPECT_EQ(outcomes.successes, 0);
            EXPECT_EQ(outcomes.failures, std::vector<hx::ErrorID>{c.outcome});
        }
        EXPECT_EQ(scripted->verdict(), "ok");
    }
}

TEST_F(VncViewerEndpoint, AStalledHandshakeNeitherBlocksTheOwnerNorOutlivesDisconnect)
{
    // The server accepts and says nothing: the handshake would wait 30 s for its first read.
    auto silent = server("wait\n");
    auto viewer = endpoint();
    viewer->connect(cRemote, observer.success(), observer.failure());
    ASSERT_TRUE(serveUntil([&] { return forwarding->targets.empty(); }));
    serveUntil([&] { return observer.failures.size() > 0; }, std::chrono::milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    viewer->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(serveUntil([&] { return observer.failures.size() == 1; }));
    EXPECT_EQ(observer.failures[0], hx::sl_DisconnectByUser);
    EXPECT_EQ(observer.successes, 0);
    EXPECT_EQ(silent->verdict(), "ok");
}

// An attempt that cannot have what its connection runs on, its thread or the pipes that wake
// and stop it, fails at once, without a forwarding, instead of waiting for a connection that
// never runs or that its disconnect cannot stop for the handshake's 30 s. The shortage is the
// whole process's, so a child plays each.
TEST(VncViewerShortage, AnAttemptWithoutWhatItsConnectionRunsOnFailsAtOnce)
{
    for (const char* shortage : {"thread", "descriptors"}) {
        SCOPED_TRACE(shortage);
        EXPECT_EQ(test_support::rerunTestProgram("VncViewerChild.ConnectsShortOf", {{"MELKO_CHILD_SHORTAGE", shortage}}),
                  0);
    }
}

class VncViewerChild : public VncViewerEndpoint {};

TEST_F(VncViewerChild, ConnectsShortOf)
{
    const char* shortage = std::getenv("MELKO_CHILD_SHORTAGE");
    if (!shortage)
        GTEST_SKIP() << "played by a second process of VncViewerShortage";
    const bool ofThreads = std::string(shortage) == "thread";
    ASSERT_TRUE(!ofThreads || test_support::bindToTheProcessLimit());
    auto viewer = endpoint();
    {
        std::optional<test_support::NoNewThreads> noThreads;
        std::optional<test_support::NoDescriptorsLeft> noDescriptors;
        if (ofThreads)
            noThreads.emplace();
        else
            noDescriptors.emplace();
        viewer->connect(cRemote, observer.success(), observer.failure());
    }
    ASSERT_TRUE(serveUntil([&] { return !observer.failures.empty(); }, std::chrono::seconds(1)));
    EXPECT_EQ(observer.failures[0], hx::sl_InsufficientRessources);
    EXPECT_TRUE(forwarding->requests.empty());
    viewer->disconnect();
    serveUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(observer.failures.size(), 1u);
    EXPECT_EQ(observer.successes, 0);
}

TEST_F(VncViewerEndpoint, AFailedForwardingReportsTheServicesError)
{
    auto viewer = endpoint();
    viewer->connect(cRemote, observer.success(), observer.failure());
    ASSERT_TRUE(serveUntil([&] { return observer.failures.size() == 1; }));
    EXPECT_EQ(observer.failures[0], hx::sl_NotConnectedToServer);
}

// One monitor-list message: its records (left, top, right, bottom) as hex.
std::string monitorList(const std::vector<std::array<int32_t, 4>>& records)
{
    char hex[40];
    snprintf(hex, sizeof hex, "send 05 00 %04x", unsigned(records.size()));
    std::string line = hex;
    for (const auto& record : records) {
        for (int32_t value : record) {
            snprintf(hex, sizeof hex, " %08x", uint32_t(value));
            line += hex;
        }
    }
    return line + "\n";
}

TEST_F(VncViewerEndpoint, MonitorListsMakeTheLayoutOfTheirOwnEndpoint)
{
    struct Step {
        std::vector<std::array<int32_t, 4>> records;
        std::vector<QRect> monitors;
        QRect virtualScreen;
    };
    const std::vector<Step> steps = {
        {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
         {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
         QRect(QPoint(0, 0), QPoint(3199, 1079))},
        {{{10, 20, 5, 100}}, {QRect(10, 20, 0, 0)}, QRect()},
        // Edges beyond any desktop's reach make no monitor, and the corner stays where the
        // others put it.
        {{{0x7ffffff0, 0, 0x7fffffff, 10}, {INT32_MIN, 0, INT32_MIN + 64, 64}, {-8, 0, 800, 600}},
         {QRect(), QRect(), QRect(-8, 0, 808, 600)},
         QRect(-8, 0, 808, 600)},
        {{}, {QRect(0, 0, 4, 3)}, QRect(0, 0, 4, 3)},
    };
    std::string script = rfb_test::noneHandshake();
    for (size_t i = 0; i < steps.size(); ++i)
        script += "expect " + keyMessage(int(i + 1)) + "\n" + monitorList(steps[i].records);
    auto scripted = server(script + "wait\n");
    // A second endpoint, connected at the same time, gets a list of its own.
    auto otherServer = server(rfb_test::noneHandshake() + monitorList({{0, 0, 800, 600}}) + "wait\n");
    auto viewer = endpoint();
    auto other = std::make_unique<VncRemoteAccessEndpoint>(repository);
    viewer->connect(cRemote);
    other->connect(sl::Url("vnc://10.9.9.9:5900"));
    ASSERT_TRUE(serveUntil([&] { return other->monitors().size() == 1 && other->monitors()[0].width() == 800; }));
    ASSERT_TRUE(serveUntil([&] { return viewer->virtualScreen() == QRect(0, 0, 4, 3); }));
    EXPECT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 4, 3)}) << "without a list: the frame buffer";
    EXPECT_EQ(viewer->monitorRgn(), QRegion(0, 0, 4, 3));

    // Each list differs from the one before, so its arrival shows in the monitors; a geometry
    // signal of the connection itself may still be under way when the first key is pressed.
    for (size_t i = 0; i < steps.size(); ++i) {
        const int changes = observer.geometryChanges;
        press(*viewer, int(i + 1));
        ASSERT_TRUE(serveUntil([&] { return viewer->monitors() == steps[i].monitors; }))
            << i << ": " << viewer->monitors().size() << " monitors";
        EXPECT_GT(observer.geometryChanges, changes) << i;
        if (!steps[i].virtualScreen.isNull()) {
            EXPECT_EQ(viewer->virtualScreen(), steps[i].virtualScreen) << i;
        }
    }
    EXPECT_EQ(other->monitors(), std::vector<QRect>{QRect(0, 0, 800, 600)});
    viewer->disconnectAll();
    other->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
    EXPECT_EQ(otherServer->verdict(), "ok");
}

// A pointer event as the client sends it.
std::string pointerMessage(int mask, int x, int y)
{
    char hex[32];
    snprintf(hex, sizeof hex, "05%02x%04x%04x", mask, x, y);
    return hex;
}

TEST_F(VncViewerEndpoint, InputGivenWhileTheConnectionOpensReachesTheServerOnceItStands)
{
    // The frame's size is shown before the handshake has ended: a key pressed then must not be
    // lost. Here it is pressed before the server has even answered.
    auto scripted = server(rfb_test::noneHandshake() + "expect " + keyMessage(7) + "\n" +
                           monitorList({{0, 0, 800, 600}}) + "wait\n");
    auto viewer = endpoint();
    viewer->connect(cRemote);
    press(*viewer, 7);
    EXPECT_TRUE(serveUntil([&] { return viewer->monitors() == std::vector<QRect>{QRect(0, 0, 800, 600)}; }));
    viewer->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
}

TEST_F(VncViewerEndpoint, PointerMasksAndPositionsFollowTheVirtualScreensCorner)
{
    // The virtual screen starts at (-100, -50): frame-buffer (0, 0) is there.
    std::string script = rfb_test::noneHandshake() + monitorList({{-100, -50, 1820, 1030}});
    for (const std::string& message :
         {pointerMessage(8, 10, 5), pointerMessage(1, 10, 5), pointerMessage(0, 0, 0), pointerMessage(1, 1, 1),
          pointerMessage(0, 1, 1), pointerMessage(1, 1, 1), pointerMessage(1, 0, 10)})
        script += "expect " + message + "\n";
    // The server's pointer at frame-buffer (3, 2), then the client's next update request.
    script += "send 00 00 0001 0003 0002 0000 0000 ffffff18\nread 10\nwait\n";
    auto scripted = server(script);
    auto viewer = endpoint();
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return viewer->virtualScreen().topLeft() == QPoint(-100, -50); }));

    const auto flags = [](uint32_t value) { return static_cast<MODIFIERS>(value); };
    // Left button down with a wheel step: the wheel button alone, then the held button.
    viewer->controlMouse(MouseAction(flags(0x10), hx::Point(-90, -45), 120));
    // Down and up together: released.
    viewer->controlMouse(MouseAction(flags(0x11), hx::Point(-100, -50), 0));
    viewer->controlMouse(MouseAction(flags(0x10), hx::Point(-99, -49), 0));
    viewer->flushState();
    viewer->controlMouse(MouseAction(flags(0), hx::Point(-99, -49), 0));
    // Left of the frame buffer: sent as 0.
    viewer->controlMouse(MouseAction(flags(0), hx::Point(-105, -40), 0));
    ASSERT_TRUE(serveUntil([&] { return !observer.cursorPositions().empty(); }));
    EXPECT_EQ(observer.cursorPositions(), std::vector<QPoint>{QPoint(-97, -48)});
    viewer->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
}

// The view flushes when it loses the control, or the focus with an Alt-Tab whose key-up goes to
// another window: a VNC server keeps a key or button it was not told to release pressed on the
// presenter's display for her own typing and clicks, after the session too, and for the next
// supporter. Each flush sends the pointer's event without buttons where it last stood, and that
// event is the buttons' only release.
TEST_F(VncViewerEndpoint, FlushingReleasesTheKeysHeldOnTheScreenOnce)
{
    struct Row {
        const char* name;
        std::function<void(VncRemoteAccessEndpoint&)> held;
        std::vector<std::string> sent;
    };
    const std::vector<Row> rows{
        {"keys",
         [this](VncRemoteAccessEndpoint& viewer) {
             press(viewer, 0xffe9);
             press(viewer, 0x78);
             viewer.controlKeyboard(KeyboardAction(0x78, 0x78, false));
         },
         {keyMessage(0xffe9), keyMessage(0x78), keyMessage(0x78, false), keyMessage(0xffe9, false)}},
        {"a button",
         [](VncRemoteAccessEndpoint& viewer) {
             viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0x10), hx::Point(2, 1), 0));
         },
         {pointerMessage(1, 2, 1), pointerMessage(0, 2, 1), pointerMessage(0, 2, 1)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LogLines::startAfresh());
        std::string script = rfb_test::noneHandshake();
        // Key 1 after the second flush shows that it released nothing again.
        for (const std::string& message : row.sent)
            script += "expect " + message + "\n";
        auto scripted = server(script + "expect " + keyMessage(1) + "\nclose\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        row.held(*viewer);
        viewer->flushState();
        viewer->flushState();
        press(*viewer, 1);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to") == 1; }));
        EXPECT_EQ(scripted->verdict(), "ok") << "what was held was not released, or twice";
    }
}

// Connects the viewer, gives what it holds once the connection stands, lets the server break the
// connection off, gives what comes during the break, while a reconnect whose handshake fails or
// stalls runs when asked to, and connects again; the servers for each connection are made
// beforehand.
void reconnectAfterABreak(VncRemoteAccessEndpoint& viewer, const std::function<void(VncRemoteAccessEndpoint&)>& held,
                          const std::function<void(VncRemoteAccessEndpoint&)>& duringTheBreak, bool duringAFailedHandshake)
{
    viewer.connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
    held(viewer);
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_ConnectionClosed") == 1; }));
    if (duringAFailedHandshake)
        viewer.connect(cRemote);
    duringTheBreak(viewer);
    const int ends = duringAFailedHandshake ? 2 : 1;
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to") == ends; }));
    viewer.connect(cRemote);
}

// A connection that breaks off leaves its held keys pressed on the display, and the key-ups the
// view gives meanwhile reach no screen: once the reconnect to the same screen stands, the keys
// let go meanwhile are released there at once, and a key still held at its key-up or flush.
TEST_F(VncViewerEndpoint, AReconnectToTheSameScreenStillReleasesTheKeysHeldBeforeTheBreak)
{
    struct Row {
        const char* name;
        std::function<void(VncRemoteAccessEndpoint&)> duringTheBreak;
        std::vector<std::string> afterTheReconnect;
        // The break's action comes while a reconnect runs against this server, whose handshake
        // then fails: it closes, or stalls until the action ends it.
        std::string failingReconnect = {};
    };
    const auto leave = [](VncRemoteAccessEndpoint& viewer) { viewer.disconnectAll(); };
    // The reconnect's forwarding has answered: the connection thread is in the handshake.
    const auto leaveDuringTheHandshake = [this, leave](VncRemoteAccessEndpoint& viewer) {
        const int answered = forwarding->answered;
        ASSERT_TRUE(serveUntil([&] { return forwarding->answered == answered + 1; }));
        leave(viewer);
    };
    const std::vector<Row> rows{
        {"let go during the break",
         [](VncRemoteAccessEndpoint& viewer) { viewer.controlKeyboard(KeyboardAction(0xffe1, 0xffe1, false)); },
         {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}},
        {"focus lost during the break", [](VncRemoteAccessEndpoint& viewer) { viewer.flushState(); },
         {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}},
        {"still held", [](VncRemoteAccessEndpoint&) {},
         {keyMessage(1), keyMessage(1, false), keyMessage(0xffe1, false)}},
        // The screen never saw this key pressed: it gets no key-up.
        {"another key pressed during the break", [this](VncRemoteAccessEndpoint& viewer) { press(viewer, 0x62); },
         {keyMessage(1), keyMessage(1, false), keyMessage(0xffe1, false)}},
        {"let go and pressed again during the break",
         [this](VncRemoteAccessEndpoint& viewer) {
             viewer.controlKeyboard(KeyboardAction(0xffe1, 0xffe1, false));
             press(viewer, 0xffe1);
         },
         {keyMessage(1), keyMessage(1, false), keyMessage(0xffe1, false)}},
        {"let go during a failed reconnect",
         [](VncRemoteAccessEndpoint& viewer) { viewer.controlKeyboard(KeyboardAction(0xffe1, 0xffe1, false)); },
         {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}, "close\n"},
        {"focus lost during a failed reconnect", [](VncRemoteAccessEndpoint& viewer) { viewer.flushState(); },
         {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}, "close\n"},
        {"left during the break", leave, {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}},
        {"left during a stalled reconnect", leaveDuringTheHandshake,
         {keyMessage(0xffe1, false), keyMessage(1), keyMessage(1, false)}, "wait\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LogLines::startAfresh());
        auto broken = server(rfb_test::noneHandshake() + "expect " + keyMessage(0xffe1) + "\nclose\n");
        std::unique_ptr<RfbScriptServer> refused;
        if (!row.failingReconnect.empty())
            refused = server(row.failingReconnect);
        std::string script = rfb_test::noneHandshake();
        for (const std::string& message : row.afterTheReconnect)
            script += "expect " + message + "\n";
        auto again = server(script + "close\n");
        auto viewer = endpoint();
        ASSERT_NO_FATAL_FAILURE(reconnectAfterABreak(
            *viewer, [this](VncRemoteAccessEndpoint& held) { press(held, 0xffe1); }, row.duringTheBreak, refused != nullptr));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 2; }));
        press(*viewer, 1);
        viewer->flushState();
        const int ends = refused ? 2 : 1;
        serveUntil([&] { return LogLines::count("failed due to") == ends + 1; }, std::chrono::milliseconds(3000));
        viewer->disconnectAll();
        EXPECT_EQ(broken->verdict(), "ok");
        EXPECT_EQ(again->verdict(), "ok") << "the Shift pressed before the break stays pressed, or went up early";
    }
}

// A connection that breaks off in the middle of a drag leaves the button pressed on the display,
// and each new connection begins with no button held: once the reconnect to the same screen
// stands, the button goes up where the pointer last stood on it, also when the view let it go,
// lost the focus or left the screen while no connection could take the release, and then what
// the view gave while the connection opened follows.
TEST_F(VncViewerEndpoint, AReconnectToTheSameScreenReleasesTheButtonsHeldBeforeTheBreak)
{
    struct Row {
        const char* name;
        std::function<void(VncRemoteAccessEndpoint&)> duringTheBreak;
        // The break's action comes while a reconnect's handshake runs, which then fails.
        bool duringAFailedHandshake = false;
    };
    const auto drag = [](VncRemoteAccessEndpoint& viewer) {
        viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0x10), hx::Point(2, 1), 0));
    };
    const auto letGo = [](VncRemoteAccessEndpoint& viewer) {
        viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0x01), hx::Point(3, 2), 0));
    };
    const std::vector<Row> rows{
        {"still held", [](VncRemoteAccessEndpoint&) {}},
        {"let go during the break", letGo},
        {"focus lost during the break", [](VncRemoteAccessEndpoint& viewer) { viewer.flushState(); }},
        {"let go during a failed reconnect", letGo, true},
        {"moved during a failed reconnect",
         [](VncRemoteAccessEndpoint& viewer) {
             viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0), hx::Point(3, 2), 0));
         },
         true},
        {"left during a reconnect", [](VncRemoteAccessEndpoint& viewer) { viewer.disconnectAll(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LogLines::startAfresh());
        auto broken = server(rfb_test::noneHandshake() + "expect " + pointerMessage(1, 2, 1) + "\nclose\n");
        std::unique_ptr<RfbScriptServer> refused;
        if (row.duringAFailedHandshake)
            refused = server("close\n");
        auto again = server(rfb_test::noneHandshake() + "expect " + pointerMessage(0, 2, 1) + "\nexpect " +
                            pointerMessage(0, 4, 2) + "\nexpect " + keyMessage(1) + "\nclose\n");
        auto viewer = endpoint();
        ASSERT_NO_FATAL_FAILURE(reconnectAfterABreak(*viewer, drag, row.duringTheBreak, refused != nullptr));
        // Given before the reconnect's forwarding has answered: it waits for the handshake.
        viewer->controlMouse(MouseAction(static_cast<MODIFIERS>(0), hx::Point(4, 2), 0));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 2; }));
        press(*viewer, 1);
        const int ends = refused ? 2 : 1;
        serveUntil([&] { return LogLines::count("failed due to") == ends + 1; }, std::chrono::milliseconds(3000));
        viewer->disconnectAll();
        EXPECT_EQ(broken->verdict(), "ok");
        EXPECT_EQ(again->verdict(), "ok")
            << "the button pressed before the break stays pressed or went up elsewhere, or the move was lost";
    }
}

// The presenting passes on while the view stays: the next presenter's pointer must not be moved
// to where the viewer's pointer last stood on the former screen, by the view's next flush, nor
// by the release of a button held there when its connection broke off in the middle of a drag
// and the screen was left while a reconnect to it was still in its handshake.
TEST_F(VncViewerEndpoint, TheNextScreensPointerStaysWhereItIs)
{
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "a button held, left during its reconnect" : "a flush after a move");
        ASSERT_TRUE(LogLines::startAfresh());
        const int mask = dragged ? 1 : 0;
        auto first = server(rfb_test::noneHandshake() + "expect " + pointerMessage(mask, 2, 1) + "\nclose\n");
        auto stalled = dragged ? server("wait\n") : nullptr;
        // Whatever the viewer sends the next screen first must be the key.
        auto next = server(rfb_test::noneHandshake() + "expect " + keyMessage(1) + "\nclose\n");
        auto viewer = endpoint();
        const int answered = forwarding->answered;
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        viewer->controlMouse(MouseAction(static_cast<MODIFIERS>(mask << 4), hx::Point(2, 1), 0));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.1.2.3:5900/ failed due to") == 1; }));
        if (dragged) {
            viewer->connect(cRemote);
            ASSERT_TRUE(serveUntil([&] { return forwarding->answered == answered + 2; }));
        }
        viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ established") == 1; }));
        if (!dragged)
            viewer->flushState();
        press(*viewer, 1);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ failed due to") == 1; }));
        EXPECT_EQ(first->verdict(), "ok");
        EXPECT_EQ(next->verdict(), "ok") << "the pointer was moved to the former screen's position";
        viewer->disconnectAll();
    }
}

TEST_F(VncViewerEndpoint, APictureFollowsTheFrameBufferAndASizeChangeLeavesTheOldOneWhole)
{
    // Two pixels of a 4 x 3 frame buffer, red in the lowest byte; after key 1 a NewFBSize to 6 x 5.
    const std::string script = rfb_test::noneHandshake() +
                               "send 00 00 0001 0001 0002 0002 0001 00000000 11223300 44556600\nread 10\n"
                               "expect " + keyMessage(1) + "\n"
                               "send 00 00 0001 0000 0000 0006 0005 ffffff21\nread 20\nwait\n";
    auto scripted = server(script);
    auto viewer = endpoint();
    struct Surfaces : hx::delegate::CallBack {
        ~Surfaces() override { disconnect_all(); }
        void onSurface(const QRect& rect) { changed.push_back(rect); }
        std::vector<QRect> changed;
    } surfaceObserver;
    viewer->surfaceChangedSignal.connect(&surfaceObserver, &Surfaces::onSurface, hx::threading::currentThreadInfo());
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return !surfaceObserver.changed.empty(); }));
    EXPECT_EQ(surfaceObserver.changed[0], QRect(1, 2, 2, 1));
    const boost::shared_ptr<QImage> before = viewer->image();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size(), QSize(4, 3));
    EXPECT_EQ(before->pixel(1, 2), 0xFF112233u);
    EXPECT_EQ(before->pixel(2, 2), 0xFF445566u);
    EXPECT_EQ(before->pixel(0, 0), 0xFF000000u);

    const int changes = observer.geometryChanges;
    press(*viewer, 1);
    ASSERT_TRUE(serveUntil(
        [&] { return viewer->image()->size() == QSize(6, 5) && observer.geometryChanges > changes; }));
    EXPECT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 6, 5)});
    EXPECT_EQ(before->size(), QSize(4, 3)) << "a view holding the old picture keeps it";
    EXPECT_EQ(before->pixel(1, 2), 0xFF112233u);
    viewer->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
}

// The view stays open with the endpoint when the presenter changes, or when his screen moves
// to another URL: after disconnectAll, or a connect to another URL, it neither paints the former
// screen's last picture nor lays out the former monitors, and the next screen, whose server
// sends no monitor list, is laid out by its own frame buffer.
TEST_F(VncViewerEndpoint, LeavingAScreenForgetsThePictureAndTheLayoutItShowed)
{
    const sl::Url nextScreen("vnc://10.4.5.6:5900");
    const std::vector<std::pair<std::string, bool>> ways{{"disconnectAll", true}, {"connect to another URL", false}};
    for (const auto& [way, disconnectsFirst] : ways) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(LogLines::startAfresh());
        auto first = server(rfb_test::noneHandshake() + monitorList({{0, 0, 800, 600}}) +
                            "send 00 00 0001 0001 0002 0002 0001 00000000 11223300 44556600\nread 10\nwait\n");
        auto next = server(rfb_test::noneHandshake(6, 5) + "wait\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] {
            return viewer->image() && viewer->image()->pixel(1, 2) == 0xFF112233u &&
                   viewer->monitors() == std::vector<QRect>{QRect(0, 0, 800, 600)};
        }));
        const int changes = observer.geometryChanges;
        if (disconnectsFirst)
            viewer->disconnectAll();
        else
            viewer->connect(nextScreen);
        EXPECT_EQ(first->verdict(), "ok");
        EXPECT_FALSE(viewer->image()) << "the former screen's picture is still shown";
        EXPECT_TRUE(viewer->virtualScreen().isNull());
        EXPECT_TRUE(viewer->monitors().empty());
        EXPECT_TRUE(viewer->monitorRgn().isEmpty());
        EXPECT_GT(observer.geometryChanges, changes) << "the view is not told to paint its background";

        if (disconnectsFirst)
            viewer->connect(nextScreen);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ established") == 1; }));
        EXPECT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 6, 5)}) << "the former screen's layout";
        EXPECT_EQ(viewer->virtualScreen(), QRect(0, 0, 6, 5));
        viewer->disconnectAll();
        EXPECT_EQ(next->verdict(), "ok");
    }
}

// The presenter changes just as the handshake with his screen has made its picture, before the
// owner has heard of the connection: leaving the screen forgets that picture too, which the view
// would otherwise paint until the next screen's first frame.
TEST_F(VncViewerEndpoint, LeavingAScreenBeforeItsConnectionIsReportedForgetsItsPicture)
{
    auto first = server(rfb_test::noneHandshake() + "wait\n");
    auto viewer = endpoint();
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return !viewer->copyOfImage().isNull(); }));
    viewer->disconnectAll();
    EXPECT_FALSE(viewer->image()) << "the left screen's picture is still shown";
    ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_DisconnectByUser") == 1; }));
    EXPECT_FALSE(viewer->image());
    EXPECT_TRUE(viewer->monitors().empty());
    EXPECT_EQ(first->verdict(), "ok");
}

// The owner is busy while the old server's monitor list or new frame size arrives, and
// disconnects before it serves the report: the report comes after the forgetting and must not
// bring back a layout, which the next screen, whose server sends no list, would keep for good.
TEST_F(VncViewerEndpoint, ALayoutReportThatArrivesAfterDisconnectAllIsDropped)
{
    struct Row {
        const char* report;
        std::string sent;
    };
    const std::vector<Row> rows{
        {"monitor list", monitorList({{0, 0, 800, 600}})},
        {"desktop-size change", "send 00 00 0001 0000 0000 0007 0004 ffffff21\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.report);
        ASSERT_TRUE(LogLines::startAfresh());
        auto first = server(rfb_test::noneHandshake() + "expect " + keyMessage(1) + "\n" + row.sent +
                            "send 00 00 0001 0001 0002 0002 0001 00000000 11223300 44556600\nread 10\nwait\n");
        auto next = server(rfb_test::noneHandshake(6, 5) + "wait\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        press(*viewer, 1);
        // The pixel painted after the report shows, without serving the owner, that the report waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (viewer->copyOfImage().isNull() || viewer->copyOfImage().pixel(1, 2) != 0xFF112233u) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        viewer->disconnectAll();
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_DisconnectByUser") == 1; }));
        EXPECT_TRUE(viewer->monitors().empty()) << "the old connection's late report brought back its layout";
        EXPECT_TRUE(viewer->virtualScreen().isNull());
        EXPECT_EQ(first->verdict(), "ok");

        viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ established") == 1; }));
        EXPECT_EQ(viewer->monitors(), std::vector<QRect>{QRect(0, 0, 6, 5)}) << "the former screen's layout";
        viewer->disconnectAll();
        EXPECT_EQ(next->verdict(), "ok");
    }
}

// The owner is busy while the handshake completes, and leaves the screen or begins another
// attempt before it serves the connection's report: the late report must neither lay out the
// left screen's frame, which a next screen without a monitor list would keep, nor count as the
// next attempt's success.
TEST_F(VncViewerEndpoint, AConnectedReportThatArrivesAfterItsAttemptEndedIsDropped)
{
    const std::vector<std::pair<std::string, bool>> ways{{"disconnectAll", true}, {"another attempt", false}};
    for (const auto& [way, disconnectsAll] : ways) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(LogLines::startAfresh());
        forwarding->answered = 0;
        auto first = server(rfb_test::noneHandshake() +
                            "send 00 00 0001 0001 0002 0002 0001 00000000 11223300 44556600\nread 10\nwait\n");
        // The next server never finishes its handshake: nothing can be its success.
        auto next = disconnectsAll ? nullptr : server("wait\n");
        auto viewer = endpoint();
        forwarding->holdNextAnswer();
        viewer->connect(cRemote);
        ASSERT_TRUE(forwarding->giveHeldAnswer());
        // The pixel painted after the handshake shows, without serving the owner, that the report waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (viewer->copyOfImage().isNull() || viewer->copyOfImage().pixel(1, 2) != 0xFF112233u) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(viewer->monitors().empty()) << "the owner heard of the handshake while the attempt ran";
        if (disconnectsAll) {
            viewer->disconnectAll();
            ASSERT_TRUE(serveUntil([&] { return LogLines::count("failed due to sl_DisconnectByUser") == 1; }));
        } else {
            viewer->connect(sl::Url("vnc://10.4.5.6:5900"), observer.success(), observer.failure());
            ASSERT_TRUE(serveUntil([&] { return forwarding->answered == 2; }));
        }
        EXPECT_TRUE(viewer->monitors().empty()) << "the ended attempt's report laid out its screen";
        EXPECT_TRUE(viewer->virtualScreen().isNull());
        EXPECT_EQ(observer.successes, 0) << "the ended attempt's report counted as the next one's success";
        EXPECT_EQ(first->verdict(), "ok");
        viewer->disconnectAll();
        if (next) {
            EXPECT_EQ(next->verdict(), "ok");
        }
    }
}

// Whether every row of the picture starts with the colour of its first row: a copy taken while
// a whole-screen update is painted shows the new colour above the old.
bool isOneColour(const QImage& picture)
{
    for (int row = 1; row < picture.height(); ++row)
        if (picture.pixel(0, row) != picture.pixel(0, 0))
            return false;
    return true;
}

TEST_F(VncViewerEndpoint, ACopyOfThePictureTakenWhileUpdatesArriveHoldsWholeUpdatesOnly)
{
    // Whole-screen raw updates of a 1024 x 768 frame buffer, red and blue in turn, green last.
    constexpr int cWidth = 1024, cHeight = 768;
    const std::string wholeScreen = "send 00 00 0001 0000 0000 0400 0300 00000000\nrepeat 786432 ";
    std::string script = rfb_test::noneHandshake(cWidth, cHeight);
    for (int update = 0; update < 40; ++update)
        script += wholeScreen + (update % 2 ? "0000ff00" : "ff000000") + "\n";
    script += wholeScreen + "00ff0000\nwait\n";
    auto scripted = server(script);
    auto viewer = endpoint();

    // The reader stands for a view or a test on a thread of its own.
    std::atomic<bool> done{false};
    std::atomic<int> copies{0}, mixed{0};
    std::thread reader([&] {
        while (!done) {
            const QImage copy = viewer->copyOfImage();
            if (copy.isNull())
                continue;
            ++copies;
            mixed += !isOneColour(copy);
        }
    });
    viewer->connect(cRemote);
    const bool allArrived = serveUntil(
        [&] {
            const QImage shown = viewer->copyOfImage();
            return !shown.isNull() && shown.pixel(0, cHeight - 1) == 0xFF00FF00u;
        },
        std::chrono::milliseconds(60000));
    done = true;
    reader.join();
    ASSERT_TRUE(allArrived);
    EXPECT_GT(copies, 0);
    EXPECT_EQ(mixed, 0) << "of " << copies << " copies";
    viewer->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
}

TEST_F(VncViewerEndpoint, ClipboardTextCrossesWithItsBytes)
{
    // "ab", NUL, "cd"; after key 1 "ab", NUL, "ce"; the local "ä" comes back as its two UTF-8 bytes.
    const std::string script = rfb_test::noneHandshake() + "send 03 000000 00000005 6162006364\n"
                               "expect " + keyMessage(1) + "\n"
                               "send 03 000000 00000005 6162006365\n"
                               "expect 06 000000 00000002 c3a4\n"
                               "send 03 000000 00000004 646f6e65\nwait\n";
    auto scripted = server(script);
    auto viewer = endpoint();
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); }));
    viewer->offerRemoteClipboardLocal();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString("ab"));
    viewer->snapshotRemoteClipboard();
    EXPECT_FALSE(viewer->hasRemoteClipboardChanged());
    press(*viewer, 1);
    ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); })) << "the bytes after the NUL count";

    QGuiApplication::clipboard()->setText(QString::fromUtf8("\xc3\xa4"), QClipboard::Clipboard);
    viewer->snapshotLocalClipboard();
    EXPECT_FALSE(viewer->hasLocalClipboardChanged());
    viewer->snapshotRemoteClipboard();
    viewer->offerLocalClipboardRemote();
    // The server answers the text with "done".
    ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); }));
    viewer->disconnectAll();
    EXPECT_EQ(scripted->verdict(), "ok");
}

// The remote-screen view's clipboard exchange: taking the focus offers the local text when it
// changed since the view let the focus go; letting it go takes the remote text when it changed
// since the view took the focus.
void focusIn(VncRemoteAccessEndpoint& viewer)
{
    viewer.snapshotRemoteClipboard();
    if (viewer.hasLocalClipboardChanged())
        viewer.offerLocalClipboardRemote();
}

void focusOut(VncRemoteAccessEndpoint& viewer)
{
    viewer.snapshotLocalClipboard();
    if (viewer.hasRemoteClipboardChanged())
        viewer.offerRemoteClipboardLocal();
}

std::string localClipboard() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(); }

const std::string cSecretCutText = "send 03 000000 00000006 736563726574\n";

// The view stays with the endpoint when the presenting ends, also by the customer's emergency
// stop, or passes on: text copied on that screen while the view had the focus must not reach the
// viewer's clipboard when the view lets the focus go after the screen has been left, nor may the
// left screen's emptied text replace his own when the view had taken the focus again after that
// text came.
TEST_F(VncViewerEndpoint, AScreenLeftLeavesNoCutTextForTheViewersClipboard)
{
    for (const auto& [handedOn, focusAgain] : {std::pair(false, false), std::pair(true, false), std::pair(false, true)}) {
        SCOPED_TRACE(std::string(handedOn ? "handed on" : "presenting ended") + (focusAgain ? ", focus taken again" : ""));
        ASSERT_TRUE(LogLines::startAfresh());
        QGuiApplication::clipboard()->setText("own", QClipboard::Clipboard);
        auto scripted =
            server(rfb_test::noneHandshake() + "expect " + keyMessage(1) + "\n" + cSecretCutText + "wait\n");
        // The next presenter's screen sends no text.
        std::unique_ptr<RfbScriptServer> next;
        if (handedOn)
            next = server(rfb_test::noneHandshake() + "wait\n");
        auto viewer = endpoint();
        viewer->snapshotLocalClipboard();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        focusIn(*viewer);
        press(*viewer, 1);
        ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); }));
        if (focusAgain)
            focusIn(*viewer);
        if (handedOn)
            viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
        else
            viewer->disconnectAll();
        EXPECT_EQ(scripted->verdict(), "ok");
        focusOut(*viewer);
        EXPECT_EQ(localClipboard(), "own") << "the left screen's text reached the viewer's clipboard";
        viewer->disconnectAll();
    }
}

// The presenting passes on, or ends (also by the customer's emergency stop), while the supporter
// holds a key and input is still queued for the screen: the screen left would keep the key
// pressed for its presenter, so it goes up there with the connection's last messages, and
// nothing else queued may still reach that screen. The connection's thread is kept inside a
// picture update whose second rectangle never comes whole, so that the click is surely still
// queued when the screen is left: the thread serves its queue only between server messages, and
// the first rectangle in the picture shows that it has begun that update.
TEST_F(VncViewerEndpoint, LeavingAScreenReleasesTheKeysHeldOnItAndSendsNoOtherInputQueued)
{
    for (const bool handedOn : {false, true}) {
        SCOPED_TRACE(handedOn ? "handed on" : "presenting ended");
        ASSERT_TRUE(LogLines::startAfresh());
        auto left = server(rfb_test::noneHandshake() + "expect " + keyMessage(0xffe1) + "\n" +
                           "send 00 00 0002 0001 0002 0001 0001 00000000 11223300 0002 0002 0001 0001 00000000 44\n"
                           "expect " + keyMessage(0xffe1, false) + "\nclose\n");
        std::unique_ptr<RfbScriptServer> next;
        if (handedOn)
            next = server(rfb_test::noneHandshake() + "wait\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        press(*viewer, 0xffe1);
        ASSERT_TRUE(serveUntil([&] { return viewer->image() && viewer->image()->pixel(1, 2) == 0xFF112233u; }));
        viewer->controlMouse(MouseAction(static_cast<MODIFIERS>(0x10), hx::Point(1, 1), 0));
        if (handedOn)
            viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
        else
            viewer->disconnectAll();
        EXPECT_EQ(left->verdict(), "ok") << "the Shift stays pressed, or the queued click went, on the screen left";
        viewer->disconnectAll();
    }
}

// The same for buttons held in the middle of a drag: they go up on the screen left where its
// pointer last stood, and the next presenter's pointer is not moved there. The cut text tells
// the case that both clicks have reached the screen.
TEST_F(VncViewerEndpoint, LeavingAScreenReleasesTheButtonsHeldOnItWhereItsPointerLastStood)
{
    for (const bool handedOn : {false, true}) {
        SCOPED_TRACE(handedOn ? "handed on" : "presenting ended");
        ASSERT_TRUE(LogLines::startAfresh());
        auto left = server(rfb_test::noneHandshake() + "expect " + pointerMessage(1, 2, 1) + "\nexpect " +
                           pointerMessage(5, 3, 2) + "\n" + cSecretCutText + "expect " + pointerMessage(0, 3, 2) +
                           "\nclose\n");
        // Whatever the viewer sends the next screen first must be the key.
        std::unique_ptr<RfbScriptServer> next;
        if (handedOn)
            next = server(rfb_test::noneHandshake() + "expect " + keyMessage(1) + "\nclose\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
        viewer->controlMouse(MouseAction(static_cast<MODIFIERS>(0x10), hx::Point(2, 1), 0));
        viewer->controlMouse(MouseAction(static_cast<MODIFIERS>(0x50), hx::Point(3, 2), 0));
        ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); }));
        if (handedOn) {
            viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
            ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ established") == 1; }));
            press(*viewer, 1);
            EXPECT_EQ(next->verdict(), "ok") << "the next presenter's pointer was moved";
        } else {
            viewer->disconnectAll();
        }
        EXPECT_EQ(left->verdict(), "ok") << "the buttons stay pressed on the screen left, or went up elsewhere";
        viewer->disconnectAll();
    }
}

// The screen is left while a release the view gave is still queued, or before the owner has
// heard that the handshake, which sent the input given while the connection opened, is done:
// what reached the screen pressed goes up there with the connection's last messages, a button
// where the pointer it reached stood. The connection's thread reads the server's pointer position
// and then waits inside that update for a rectangle that never comes, so that what the view gives
// after the position has arrived surely stays queued.
TEST_F(VncViewerEndpoint, LeavingAScreenReleasesWhatReachedItAlsoWhileItsReleaseIsStillQueued)
{
    struct Row {
        const char* name;
        std::function<void(VncRemoteAccessEndpoint&)> held;
        std::function<void(VncRemoteAccessEndpoint&)> queued;
        std::string heldMessage;
        std::string release;
        // The input is given before the forwarding answers, and the owner serves nothing after.
        bool beforeTheHandshakeIsReported = false;
    };
    const auto shift = [this](VncRemoteAccessEndpoint& viewer) { press(viewer, 0xffe1); };
    const auto drag = [](VncRemoteAccessEndpoint& viewer) {
        viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0x10), hx::Point(2, 1), 0));
    };
    const auto flush = [](VncRemoteAccessEndpoint& viewer) { viewer.flushState(); };
    const std::vector<Row> rows{
        {"a key-up", shift,
         [](VncRemoteAccessEndpoint& viewer) { viewer.controlKeyboard(KeyboardAction(0xffe1, 0xffe1, false)); },
         keyMessage(0xffe1), keyMessage(0xffe1, false)},
        {"a flush of a key", shift, flush, keyMessage(0xffe1), keyMessage(0xffe1, false)},
        {"a button let go elsewhere", drag,
         [](VncRemoteAccessEndpoint& viewer) {
             viewer.controlMouse(MouseAction(static_cast<MODIFIERS>(0x01), hx::Point(3, 2), 0));
         },
         pointerMessage(1, 2, 1), pointerMessage(0, 2, 1)},
        {"a flush of a button", drag, flush, pointerMessage(1, 2, 1), pointerMessage(0, 2, 1)},
        {"nothing, the handshake unreported", shift, [](VncRemoteAccessEndpoint&) {}, keyMessage(0xffe1),
         keyMessage(0xffe1, false), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LogLines::startAfresh());
        auto left = server(rfb_test::noneHandshake() + "expect " + row.heldMessage +
                           "\nsend 00 00 0002 0003 0002 0000 0000 ffffff18\nexpect " + row.release + "\nclose\n");
        auto viewer = endpoint();
        const size_t positions = observer.cursorPositions().size();
        if (row.beforeTheHandshakeIsReported) {
            forwarding->holdNextAnswer();
            viewer->connect(cRemote);
            row.held(*viewer);
            ASSERT_TRUE(forwarding->giveHeldAnswer());
        } else {
            viewer->connect(cRemote);
            ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
            row.held(*viewer);
        }
        // Without serving the owner: the position's arrival shows that the held input went.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (observer.cursorPositions().size() == positions) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        row.queued(*viewer);
        if (row.beforeTheHandshakeIsReported) {
            EXPECT_TRUE(viewer->monitors().empty()) << "the owner heard of the handshake";
        }
        viewer->disconnectAll();
        EXPECT_EQ(left->verdict(), "ok") << "what reached the screen pressed stays pressed there";
    }
}

// The server breaks the connection off while a key is held: the connection's thread has run its
// last messages, and the owner, who has not heard of the end yet, leaves the screen. Nothing can
// send the releases any more, so the key stays held for the next connection to this screen to
// release. So it does when the supporter lets go of the key after the thread has written its
// press, and the connection is stopped before the thread takes the release, as when it broke
// off. A zeroed client record supports no message, so nothing is written anywhere.
TEST(VncConnectionMailbox, AKeyTheConnectionCanNoLongerReleaseIsReleasedByTheNextConnection)
{
    using service::VncConnectionMailbox;
    const auto client = std::make_unique<vncclient::rfbClient>();
    const struct {
        const char* name;
        std::function<void(VncConnectionMailbox&)> end;
    } cases[] = {{"a leave after the connection ended",
                  [&](VncConnectionMailbox& mailbox) {
                      mailbox.deliverLast(client.get());
                      mailbox.leave();
                  }},
                 {"a stop with the release queued", [](VncConnectionMailbox& mailbox) {
                      mailbox.send(service::VncInput::key(0xffe1, false));
                      mailbox.stop();
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VncConnectionMailbox mailbox{service::VncHeldInput()};
        ASSERT_EQ(mailbox.failure(), 0);
        mailbox.beginDelivery(client.get());
        mailbox.send(service::VncInput::key(0xffe1, true));
        mailbox.deliver(client.get());
        c.end(mailbox);
        EXPECT_EQ(mailbox.held().takeReleasesLetGo().size(), 1u) << "the Shift's release was lost";
    }
}

// What the screen holds once the input went to it. A zeroed client record supports no message,
// so nothing is written anywhere.
service::VncHeldInput heldAfter(const service::VncInput& input)
{
    const auto nowhere = std::make_unique<vncclient::rfbClient>();
    service::VncConnectionMailbox before{service::VncHeldInput()};
    before.beginDelivery(nowhere.get());
    before.send(input);
    before.deliver(nowhere.get());
    return before.held();
}

// A client record that writes every message to the socket; `interruptFd` ends its waits for room.
std::unique_ptr<vncclient::rfbClient> clientOn(int socket, int interruptFd)
{
    auto client = std::make_unique<vncclient::rfbClient>();
    std::fill(std::begin(client->supportedMessages), std::begin(client->supportedMessages) + 32, 0xff);
    client->serverSocket = socket;
    client->interruptFd = interruptFd;
    return client;
}

// A connected pair of non-blocking sockets, closed at the end of the case.
struct SocketPair {
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair()
    {
        for (int end : ends)
            if (end >= 0)
                close(end);
    }
    // Writes until the viewer's end takes no byte more: the next message waits for room.
    void fillUp() const
    {
        const std::string chunk(4096, 'x');
        while (send(ends[0], chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
        while (send(ends[0], chunk.data(), 1, MSG_NOSIGNAL) > 0) {
        }
    }
    // The bytes that reached the server's end and wait there to be read.
    int waiting() const
    {
        int bytes = 0;
        return ioctl(ends[1], FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // Reads what reached the server's end, which makes room again.
    void drain() const
    {
        char bytes[4096];
        while (read(ends[1], bytes, sizeof bytes) > 0) {
        }
    }
    int ends[2] = {-1, -1};
};

// The socket fails as the connection sends a release: the screen still holds the key or button,
// and the next connection to it releases that at its handshake. A release whose bytes went is not
// sent again, a press whose bytes did not go is released at its key-up only, and a key pressed
// again after its lost release stays held until the view lets it go.
TEST(VncConnectionMailbox, AReleaseTheFailedSocketDidNotTakeGoesWithTheNextHandshake)
{
    using service::VncInput;
    struct Row {
        const char* name;
        VncInput held;
        std::vector<VncInput> given;
        bool socketFails;
        size_t releasesAtTheNextHandshake;
        size_t releasesOnceAllIsLetGo;
    };
    const VncInput shiftDown = VncInput::key(0xffe1, true);
    const VncInput shiftUp = VncInput::key(0xffe1, false);
    const std::vector<Row> rows{
        {"a key let go", shiftDown, {shiftUp}, true, 1, 1},
        {"a button let go", VncInput::pointer(2, 1, 1), {VncInput::pointer(3, 2, 0)}, true, 1, 1},
        {"a flush", shiftDown, {VncInput::flush(std::make_pair(3, 2))}, true, 1, 1},
        {"a key pressed", shiftDown, {VncInput::key(0x62, true)}, true, 0, 2},
        {"a key let go and pressed again", shiftDown, {shiftUp, shiftDown}, true, 0, 1},
        {"a key let go over a working socket", shiftDown, {shiftUp}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair sockets;
        if (row.socketFails) {
            close(sockets.ends[1]);
            sockets.ends[1] = -1;
        }
        const auto client = clientOn(sockets.ends[0], -1);
        service::VncConnectionMailbox mailbox{heldAfter(row.held)};
        ASSERT_EQ(mailbox.failure(), 0);
        mailbox.beginDelivery(client.get());
        for (const VncInput& input : row.given)
            mailbox.send(input);
        mailbox.deliver(client.get());

        service::VncHeldInput next = mailbox.held();
        next.letGoButtons();
        EXPECT_EQ(next.takeReleasesLetGo().size(), row.releasesAtTheNextHandshake);
        service::VncHeldInput letGo = mailbox.held();
        letGo.letGoAll();
        EXPECT_EQ(letGo.takeReleasesLetGo().size(), row.releasesOnceAllIsLetGo);
    }
}

// The release of Shift waits for room in the socket when the supporter presses Shift again, and
// the connection is stopped: neither went, so the screen holds Shift as the view does, and the
// next handshake must not release it; the view's next letting go does. So it is when the release
// is the one a reconnect's handshake writes of a Shift let go over the break. A leave instead lets
// all go, Shift too, whose release did not go.
TEST(VncConnectionMailbox, AKeyPressedAgainWhileItsReleaseWaitsForRoomStaysHeldOverAStop)
{
    using service::VncConnectionMailbox;
    struct Row {
        const char* name;
        void (VncConnectionMailbox::*end)();
        bool releaseInTheHandshake;
        size_t releasesAtTheNextHandshake;
    };
    const std::vector<Row> rows{{"a stop", &VncConnectionMailbox::stop, false, 0},
                                {"a leave", &VncConnectionMailbox::leave, false, 1},
                                {"a stop in the handshake", &VncConnectionMailbox::stop, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair sockets;
        sockets.fillUp();
        service::VncHeldInput before = heldAfter(service::VncInput::key(0xffe1, true));
        if (row.releaseInTheHandshake)
            before.keyUnsent(0xffe1, false);
        VncConnectionMailbox mailbox{before};
        ASSERT_EQ(mailbox.failure(), 0);
        const auto client = clientOn(sockets.ends[0], mailbox.stopFd());
        if (!row.releaseInTheHandshake) {
            mailbox.beginDelivery(client.get());
            mailbox.send(service::VncInput::key(0xffe1, false));
        }
        std::thread connection([&] {
            if (row.releaseInTheHandshake)
                mailbox.beginDelivery(client.get());
            else
                mailbox.deliver(client.get());
        });
        // Taken for sending, the release leaves the record and waits for room until the end.
        EXPECT_TRUE(serveUntil([&] { return mailbox.held().takeAllReleases().empty(); }));
        mailbox.send(service::VncInput::key(0xffe1, true));
        (mailbox.*row.end)();
        connection.join();
        mailbox.deliverLast(client.get());

        service::VncHeldInput next = mailbox.held();
        EXPECT_EQ(next.takeReleasesLetGo().size(), row.releasesAtTheNextHandshake);
        next.letGoAll();
        EXPECT_EQ(next.takeReleasesLetGo().size(), 1 - row.releasesAtTheNextHandshake) << "Shift is released once";
    }
}

// The view leaves the screen while a long cut text waits for room in the socket: the leave ends
// the wait with part of the text sent. The leave's releases must not follow that part, which the
// server would read as bytes of the text; they count as lost, for the next handshake.
TEST(VncConnectionMailbox, NothingFollowsAMessageALeaveCutShort)
{
    SocketPair sockets;
    service::VncConnectionMailbox mailbox{heldAfter(service::VncInput::key(0xffe1, true))};
    ASSERT_EQ(mailbox.failure(), 0);
    const auto client = clientOn(sockets.ends[0], mailbox.stopFd());
    mailbox.beginDelivery(client.get());
    const std::string text(4 << 20, 'x');
    mailbox.send(service::VncInput::plain([&text](vncclient::rfbClient* to) {
        return vncclient::SendClientCutText(to, text.data(), int(text.size())) != vncclient::rfbFalse;
    }));
    std::thread connection([&] { mailbox.deliver(client.get()); });
    // The text fills the socket and waits for room until the leave.
    EXPECT_TRUE(serveUntil([&] { return sockets.waiting() > 0; }));
    mailbox.leave();
    connection.join();
    sockets.drain();
    mailbox.deliverLast(client.get());

    EXPECT_EQ(sockets.waiting(), 0) << "the releases followed the text cut short";
    EXPECT_EQ(mailbox.held().takeReleasesLetGo().size(), 1u) << "the Shift's release was lost";
}

// The view leaves the screen while a request the library writes of its own accord waits for room
// in the socket: the leave ends the wait, and the failed write does not tell how much of the
// request the server got. The leave's releases must not follow it, as the server might read them
// as the request's rest; they count as lost, and the next handshake with the screen sends them.
TEST(VncConnectionMailbox, NothingFollowsALibraryRequestALeaveCutShort)
{
    struct Row {
        const char* name;
        vncclient::rfbBool (*request)(vncclient::rfbClient*);
    };
    const std::vector<Row> rows{
        {"the update request after an update", vncclient::SendIncrementalFramebufferUpdateRequest},
        {"the monitor-list request after the handshake", vncclient::SendMonitorListRequest}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SocketPair sockets;
        service::VncConnectionMailbox mailbox{heldAfter(service::VncInput::key(0xffe1, true))};
        ASSERT_EQ(mailbox.failure(), 0);
        const auto client = clientOn(sockets.ends[0], mailbox.stopFd());
        mailbox.beginDelivery(client.get());
        sockets.fillUp();
        // The leave's stop is already there when the request begins to wait: it ends the wait at once.
        mailbox.leave();
        EXPECT_FALSE(row.request(client.get()));
        sockets.drain();
        mailbox.deliverLast(client.get());
        EXPECT_EQ(sockets.waiting(), 0) << "the releases followed the request cut short";

        SocketPair next;
        service::VncConnectionMailbox reconnect{mailbox.held()};
        ASSERT_EQ(reconnect.failure(), 0);
        reconnect.beginDelivery(clientOn(next.ends[0], -1).get());
        EXPECT_EQ(next.waiting(), 8) << "the next handshake did not release Shift";
    }
}

// The reconnect's handshake releases a key and a button held over the break, and the socket fails
// as it writes them: the screen still holds both, and the handshake after it releases them again.
TEST(VncConnectionMailbox, AHandshakesReleasesTheFailedSocketDidNotTakeGoWithTheNextOne)
{
    SocketPair sockets;
    close(sockets.ends[1]);
    sockets.ends[1] = -1;
    service::VncHeldInput before;
    before.keySent(0xffe1, true);
    before.pointerSent(2, 1, 1);
    before.letGoAll();
    service::VncConnectionMailbox mailbox{before};
    ASSERT_EQ(mailbox.failure(), 0);
    const auto client = clientOn(sockets.ends[0], -1);
    mailbox.beginDelivery(client.get());

    service::VncHeldInput next = mailbox.held();
    next.letGoButtons();
    EXPECT_EQ(next.takeReleasesLetGo().size(), 2u);
}

// A reconnect's handshake released the button held over the break, and the connection broke off
// again before any pointer event: the screen holds no button now, and neither the next
// reconnect nor a leave may release it again, which would pull a pointer the presenter has moved
// since back to where the viewer's stood.
TEST(VncHeldInput, AButtonReleasedAfterAReconnectIsNotReleasedAgain)
{
    service::VncHeldInput held;
    held.pointerSent(2, 1, 1);
    held.letGoButtons();
    ASSERT_EQ(held.takeReleasesLetGo().size(), 1u);
    EXPECT_TRUE(held.takeReleasesLetGo().empty()) << "it still counts as let go";
    held.letGoButtons();
    EXPECT_TRUE(held.takeReleasesLetGo().empty()) << "by the next reconnect";
    EXPECT_TRUE(held.takeAllReleases().empty()) << "by a leave";
}

// The cut text the viewer sends, as the server scripts expect it.
std::string cutTextMessage(const std::string& text)
{
    std::string message = "06 000000 ";
    char hex[16];
    snprintf(hex, sizeof hex, "%08zx ", text.size());
    message += hex;
    for (const unsigned char c : text) {
        snprintf(hex, sizeof hex, "%02x", c);
        message += hex;
    }
    return message;
}

// The presenting passes on while the view stays, or the next screen gets an endpoint of its own
// (in the next session, or after a screen of the other kind): text the view took from a screen
// is no text of the viewer's and must not go to the next screen when the view takes the focus
// there, also after a change notice he did not cause, until he copies another text (the same
// text copied again is held back too); what he copied before the view opened goes at his first
// click.
TEST_F(VncViewerEndpoint, TextTakenFromAScreenGoesToTheNextOnlyOnceTheViewerCopiesIt)
{
    struct Row {
        const char* name;
        bool newEndpoint;
        bool takenFromFormer;
        bool secondNotice;
        const char* copiedThen;
        std::string firstOnNext;
    };
    const std::vector<Row> rows{
        {"handed on, nothing copied since", false, true, false, nullptr, keyMessage(1)},
        {"new endpoint, nothing copied since", true, true, false, nullptr, keyMessage(1)},
        {"handed on, a second notice of the view's own text", false, true, true, nullptr, keyMessage(1)},
        {"new endpoint, a second notice of the view's own text", true, true, true, nullptr, keyMessage(1)},
        {"handed on, the same text copied again", false, true, false, "secret", keyMessage(1)},
        {"handed on, another text copied", false, true, false, "mine", cutTextMessage("mine")},
        {"new endpoint, another text copied", true, true, false, "mine", cutTextMessage("mine")},
        {"new endpoint, copied before the view opened", true, false, false, nullptr, cutTextMessage("own")},
        // The local clipboard is empty when the view opens: offered, its empty text would empty the
        // presenter's clipboard at the viewer's first click.
        {"new endpoint, nothing copied before the view opened", true, false, false, "", keyMessage(1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LogLines::startAfresh());
        QGuiApplication::clipboard()->setText("own", QClipboard::Clipboard);
        auto viewer = endpoint();
        viewer->snapshotLocalClipboard();
        std::unique_ptr<RfbScriptServer> first;
        if (row.takenFromFormer)
            first = server(rfb_test::noneHandshake() + cSecretCutText + "wait\n");
        auto next = server(rfb_test::noneHandshake() + "expect " + row.firstOnNext + "\nclose\n");
        if (first) {
            viewer->connect(cRemote);
            focusIn(*viewer);
            ASSERT_TRUE(serveUntil([&] { return viewer->hasRemoteClipboardChanged(); }));
            focusOut(*viewer);
            ASSERT_EQ(localClipboard(), "secret");
            // A clipboard manager taking the text over, or the own set reported once more.
            if (row.secondNotice)
                emit QGuiApplication::clipboard()->dataChanged();
            if (row.newEndpoint)
                viewer->disconnectAll();
            else
                viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
            EXPECT_EQ(first->verdict(), "ok");
        }
        // The widget's snapshot at its making reaches no endpoint yet: the facade selects one
        // only at the first connect.
        if (row.newEndpoint)
            viewer = endpoint();
        if (row.copiedThen)
            QGuiApplication::clipboard()->setText(row.copiedThen, QClipboard::Clipboard);
        viewer->connect(sl::Url("vnc://10.4.5.6:5900"));
        ASSERT_TRUE(serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ established") == 1; }));
        focusIn(*viewer);
        // The key ends a screen waiting for no text; one waiting for text in vain waits on.
        press(*viewer, 1);
        serveUntil([&] { return LogLines::count("vnc://10.4.5.6:5900/ failed due to") == 1; },
                   std::chrono::milliseconds(3000));
        viewer->disconnectAll();
        EXPECT_EQ(next->verdict(), "ok") << "the text offered first to the next screen";
    }
}

// What the view offers a screen of the viewer's clipboard when it takes the focus again.
class VncViewerClipboardOffer : public VncViewerEndpoint {
protected:
    // The screen's verdict on its first message after the view let the focus go, the viewer
    // changed his clipboard with `copy`, and the view took the focus again and sent key 1.
    std::string firstMessageAfter(const std::function<void()>& copy, const std::string& expected)
    {
        if (!LogLines::startAfresh())
            return "no log";
        QGuiApplication::clipboard()->setText("own", QClipboard::Clipboard);
        auto screen = server(rfb_test::noneHandshake() + "expect " + expected + "\nclose\n");
        auto viewer = endpoint();
        viewer->connect(cRemote);
        if (!serveUntil([&] { return LogLines::count(cEstablished) == 1; }))
            return "not established";
        focusOut(*viewer);
        copy();
        focusIn(*viewer);
        press(*viewer, 1);
        serveUntil([&] { return LogLines::count("vnc://10.1.2.3:5900/ failed due to") == 1; },
                   std::chrono::milliseconds(3000));
        viewer->disconnectAll();
        return screen->verdict();
    }
};

// Only text crosses to a VNC screen: a local clipboard that the viewer filled since the view let
// the focus go, but with no text (only a picture, only another program's own format, or nothing
// at all), offers nothing when the view takes the focus again, so the presenter's clipboard keeps
// its text; an empty text would empty it.
TEST_F(VncViewerClipboardOffer, AClipboardWithoutTextOffersNothing)
{
    const auto put = [](QMimeData* content) {
        return [content] { QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard); };
    };
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    auto* unknown = new QMimeData;
    unknown->setData("application/x-melko-test", QByteArray("\x01\x02", 2));
    const std::vector<std::pair<const char*, std::function<void()>>> rows{
        {"a picture only", put(picture)},
        {"an unknown format only", put(unknown)},
        {"nothing at all", [] { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }},
    };
    for (const auto& [name, copy] : rows)
        EXPECT_EQ(firstMessageAfter(copy, keyMessage(1)), "ok") << name;
}

// A VNC server on libvncserver (the remote host's x11vnc) ends the connection at cut text over
// 1 MiB: a longer local text stays here, and the log says why; one of exactly 1 MiB crosses.
TEST_F(VncViewerClipboardOffer, ALocalTextLongerThanTheScreenTakesStaysHereAndIsLogged)
{
    const std::string longest(size_t(1) << 20, 'x');
    const auto copy = [](const std::string& text) {
        return [text] { QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard); };
    };
    EXPECT_EQ(firstMessageAfter(copy(longest), cutTextMessage(longest)), "ok");
    EXPECT_EQ(firstMessageAfter(copy(longest + "x"), keyMessage(1)), "ok");
    EXPECT_EQ(LogLines::count("clipboard text of 1048577 bytes is not sent to the VNC screen"), 1);
}

// Counts the reads of its content: with an owner of the X clipboard that does not answer, each
// read holds the view for Qt's waits.
class CountedMimeData : public QMimeData {
public:
    mutable int reads = 0;

protected:
    QVariant retrieveData(const QString& type, QVariant::Type as) const override
    {
        ++reads;
        return QMimeData::retrieveData(type, as);
    }
};

// Taking the focus, the view reads the clipboard's text once to send it, besides the look at a
// screen's text it put there itself, also before its first snapshot.
TEST_F(VncViewerClipboardOffer, AFocusInReadsTheTextOnce)
{
    auto* counted = new CountedMimeData;
    counted->setText("counted");
    QGuiApplication::clipboard()->setMimeData(counted, QClipboard::Clipboard);
    ASSERT_TRUE(LogLines::startAfresh());
    auto screen = server(rfb_test::noneHandshake() + "expect " + cutTextMessage("counted") + "\nclose\n");
    auto viewer = endpoint();
    viewer->connect(cRemote);
    ASSERT_TRUE(serveUntil([&] { return LogLines::count(cEstablished) == 1; }));
    service::LocalClipboardChanges::holdsScreenText();
    QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    const int expected = std::exchange(counted->reads, 0);
    focusIn(*viewer);
    EXPECT_EQ(counted->reads, expected);
    serveUntil([&] { return LogLines::count("vnc://10.1.2.3:5900/ failed due to") == 1; },
               std::chrono::milliseconds(3000));
    viewer->disconnectAll();
    EXPECT_EQ(screen->verdict(), "ok");
}

TEST_F(VncViewerEndpoint, TheRdpEndpointOnlyForwardsAndLogs)
{
    forwarding->targets = {40001, 40002, 40003};
    service::RdpRemoteAccessEndpoint rdp(repository);
    const sl::Url first("rdp://10.1.2.3"), second("rdp://10.1.2.4:3390");
    rdp.connect(first);
    rdp.connect(first);
    ASSERT_TRUE(
        serveUntil([&] { return LogLines::count("Connection to server rdp://10.1.2.3:3389/ established") == 1; }));
    EXPECT_EQ(LogLines::count("connection to rpd-server etablished: 127.0.0.1:40001"), 1);
    rdp.connect(second);
    rdp.connectAppsharing(first, second);
    rdp.disconnectAll();
    rdp.connect(first);
    ASSERT_TRUE(
        serveUntil([&] { return LogLines::count("connection to rpd-server etablished: 127.0.0.1:40003") == 1; }));
    ASSERT_EQ(forwarding->requests.size(), 3u) << "an equal URL asks for nothing, also after disconnectAll";
    EXPECT_EQ(forwarding->requests[0].getPortAsInt(), 3389);
    EXPECT_TRUE(forwarding->requests[2].equals(first));
    EXPECT_TRUE(rdp.monitors().empty());
    EXPECT_TRUE(rdp.virtualScreen().isNull());
    EXPECT_TRUE(rdp.monitorRgn().isEmpty());
    EXPECT_FALSE(rdp.image());

    // No forwarding left: the failure is logged and the URL stays.
    const sl::Url third("rdp://10.1.2.5");
    rdp.connect(third);
    ASSERT_TRUE(serveUntil([&] {
        return LogLines::count("Connection to address rdp://10.1.2.5:3389/ failed due to sl_NotConnectedToServer") == 1;
    }));
    rdp.connect(third);
    EXPECT_EQ(forwarding->requests.size(), 4u);
}

} // namespace
