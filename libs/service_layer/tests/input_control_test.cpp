// The input-control and pointer proxies of a viewer: the movement filter on the test clock,
// the requests, events and bookkeeping as a controlled computer's channel and a recorder's
// channel see them, the release of held input when a channel is lost, the recorder's
// subscription, and the reflection records.
#include "remote_control/HeldMovement.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "support/Eventually.h"
#include "support/Worker.h"
#include "support/RemotableTestClasses.h"
#include "time/TestClock.h"
#include "unix/basic_service_unix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service::remote_control;

const int kHome = 0;
const int kRecorder = 1;

// Both proxies registered with one server: channel 0 leads to their homes, channel 1 is a
// recorder subscribed to the input-control proxy. The clock stands still unless advanced.
struct InputRig {
    test_support::RecordingServer server{"viewer", 2};
    SmartPtr<InputControlClientProxy> input{new InputControlClientProxy("app/zozInputControl")};
    SmartPtr<PointerMouseClientProxy> pointer{new PointerMouseClientProxy};

    InputRig()
    {
        hx::time::test_clock::freeze(true);
        EXPECT_TRUE(server->assignObject(input.get()));
        EXPECT_TRUE(pointer->setZozPath("app/PointerMouse"));
        EXPECT_TRUE(server->assignObject(pointer.get()));
        for (sl::IExternizable* proxy : {static_cast<sl::IExternizable*>(input.get()),
                                         static_cast<sl::IExternizable*>(pointer.get())})
            proxy->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                        channelId(kHome), false, hx::NoError);
        input->mSubscribtionStateMatrix.Set(channelId(kRecorder), sl::IExternizable::Subscriber);
    }
    ~InputRig() { hx::time::test_clock::freeze(false); }

    int channelId(int index) const { return server.channel(index).id(); }
    int sent(int index, const std::string& method) const { return server.channel(index).calls(method); }
    std::string lastText(int index) const { return server.channel(index).lastText(); }
    static void advanceMs(int ms) { hx::time::test_clock::advance(static_cast<uint64_t>(ms) * 1000); }
};

// Runs the event as the RPC server runs one received over the channel of the index.
template <class... A> void sendsOver(InputRig& rig, int index, const std::string& method, A... args)
{
    test_support::Receiving receiving(rig.server.server(), rig.channelId(index));
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    ASSERT_EQ(rig.input->rawInvoke(method, container), hx::NoError);
}

// As one received from the controlled computer.
template <class... A> void homeSends(InputRig& rig, const std::string& method, A... args)
{
    sendsOver(rig, kHome, method, args...);
}

void mouseEvent(InputRig& rig, const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                MOUSE_SHAPE_NAME shape)
{
    homeSends(rig, "onControlMouseEvent", user, flags, position, wheel, shape);
}

// Counts and keeps what the object's signals fire.
struct InputListener : hx::delegate::CallBack {
    ~InputListener() override { disconnect_all(); }
    void onMouse(const MouseAction& action) { mMouse.push_back(action); }
    void onKeyboard(const KeyboardAction& action) { mKeys.push_back(action); }
    void onSubscription() { ++mSubscriptionChanges; }
    std::vector<MouseAction> mMouse;
    std::vector<KeyboardAction> mKeys;
    int mSubscriptionChanges = 0;
};

} // namespace

TEST(InputControlProxies, MovementLeavesAtMostOnceIn30MsButButtonsAndWheelAlways)
{
    InputRig rig;
    const auto down = rfbButton1MaskDown;
    const auto up = static_cast<MODIFIERS>(rfbButton1MaskUp);
    const struct {
        const char* what;
        int afterMs;
        MODIFIERS flags;
        hx::Point position;
        int wheel;
        bool inputSends;
        bool pointerSends;
    } steps[] = {
        {"the first request at (0, 0) without flags equals the start", 0, rfbNone, {0, 0}, 0, false, false},
        {"the first movement", 0, rfbNone, {10, 10}, 0, true, true},
        {"a movement 10 ms later", 10, rfbNone, {20, 10}, 0, false, false},
        {"a movement 31 ms after the first", 21, rfbNone, {30, 10}, 0, true, true},
        {"a press 5 ms later", 5, down, {30, 10}, 0, true, true},
        {"a release 5 ms later", 5, up, {31, 10}, 0, true, true},
        {"a wheel turn at the same place within 30 ms", 1, up, {31, 10}, 120, true, false},
        {"the same place and flags much later", 5000, up, {31, 10}, 0, false, false},
        {"a movement after the pause", 0, up, {40, 10}, 0, true, true},
    };
    int inputSent = 0;
    int pointerSent = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        InputRig::advanceMs(s.afterMs);
        rig.input->controlMouseRequest("A", s.flags, s.position, s.wheel, "t", "");
        rig.pointer->pointerMouseRequest("A (host)", s.flags, s.position, "t", "");
        inputSent += s.inputSends;
        pointerSent += s.pointerSends;
        EXPECT_EQ(rig.sent(kHome, "controlMouseRequest"), inputSent);
        EXPECT_EQ(rig.sent(kHome, "pointerMouseRequest"), pointerSent);
        EXPECT_EQ(rig.input->getRequestingMouseUser(), "A") << "also for a dropped request";
    }
    EXPECT_EQ(rig.input->lastMouseRequest().position(), hx::Point(40, 10));
    EXPECT_EQ(rig.pointer->lastPointerRequest().wheel(), 0);
}

// A fast movement ends where the user left the pointer: the latest movement that the interval
// held back leaves once the interval is over, unless a request left meanwhile or the pointer
// went back to where it was last sent.
TEST(InputControlProxies, TheLatestMovementHeldBackLeavesOnceTheIntervalIsOver)
{
    InputRig rig;
    // The viewer's thread, whose call queue takes the held movement's send.
    test_support::Worker viewer{"viewer"};
    const auto request = [&](int afterMs, hx::Point to, MODIFIERS flags) {
        InputRig::advanceMs(afterMs);
        viewer.run([&] {
            rig.input->controlMouseRequest("A", flags, to, 0, "t", "");
            rig.pointer->pointerMouseRequest("A (host)", flags, to, "t", "");
        });
    };
    const auto sentBoth = [&rig](int count) {
        return rig.sent(kHome, "controlMouseRequest") == count && rig.sent(kHome, "pointerMouseRequest") == count;
    };
    // Lets the timer and the viewer's queue run, on the clock advanced by the given time.
    const auto sentAfter = [&](int ms, int count) {
        InputRig::advanceMs(ms);
        return test_support::eventually(viewer, [&] { return sentBoth(count); }, 5);
    };
    const auto stillSent = [&](int ms, int count) {
        InputRig::advanceMs(ms);
        test_support::eventually(viewer, [] { return false; }, 1);
        bool still = false;
        viewer.run([&] { still = sentBoth(count); });
        return still;
    };
    const auto down = rfbButton1MaskDown;

    request(0, {10, 10}, rfbNone);
    request(10, {20, 10}, rfbNone);
    request(5, {25, 10}, rfbNone);
    ASSERT_TRUE(stillSent(0, 1));
    EXPECT_TRUE(sentAfter(15, 2)) << "the end of the movement leaves when the interval is over";
    EXPECT_EQ(rig.input->lastMouseRequest().position(), hx::Point(25, 10));
    EXPECT_EQ(rig.pointer->lastPointerRequest().position(), hx::Point(25, 10));

    request(5, {30, 10}, rfbNone);
    request(5, {25, 10}, rfbNone);
    EXPECT_TRUE(stillSent(40, 2)) << "back where it was last sent: nothing is held";

    request(0, {40, 10}, rfbNone);
    request(10, {45, 10}, rfbNone);
    request(0, {45, 10}, down);
    EXPECT_TRUE(stillSent(40, 4)) << "a press left in its place";

    // A request that came in over a channel keeps that channel when its held movement leaves,
    // so that losing the channel still releases its user's buttons.
    request(0, {50, 10}, down);
    viewer.run([&] {
        test_support::Receiving receiving(rig.server.server(), rig.channelId(kRecorder));
        rig.input->controlMouseRequest("B", down, hx::Point(55, 10), 0, "t", "");
    });
    InputRig::advanceMs(40);
    EXPECT_TRUE(test_support::eventually(viewer, [&] { return rig.sent(kHome, "controlMouseRequest") == 6; }, 5));
    viewer.run([&] { EXPECT_EQ(rig.input->requestingUserChannels().at("B"), rig.channelId(kRecorder)); });

    // A drag that the view releases (it lost the focus) within the interval: the movement held
    // back with the button down must not press it again after the release.
    InputRig::advanceMs(40);
    viewer.run([&] {
        rig.input->controlMouseRequest("A", down, hx::Point(60, 10), 0, "t", "");
        rig.input->controlMouseRequest("A", down, hx::Point(65, 10), 0, "t", "");
        rig.input->flushStateRequest("A");
    });
    InputRig::advanceMs(40);
    test_support::eventually(viewer, [] { return false; }, 1);
    viewer.run([&] { EXPECT_EQ(rig.sent(kHome, "controlMouseRequest"), 7) << "nothing pressed after the release"; });
}

// A held movement's timer waits for the rest of the interval that the last request to pass
// began: a wait of 0 there would have the held movement fire, be held again and fire again, as
// fast as the timer runs, until the interval is over.
TEST(InputControlProxies, TheWaitForTheNextMovementIsTheRestOfTheLastRequestsInterval)
{
    hx::time::test_clock::freeze(true);
    MovementFilter filter;
    EXPECT_EQ(filter.msUntilNextMove(), 0) << "before any request";
    const struct {
        const char* what;
        int afterMs;
        MODIFIERS flags;
        bool passes;
        int64_t waitMs;
    } steps[] = {
        {"a movement passes", 0, rfbNone, true, 30},
        {"10 ms later", 10, rfbNone, false, 20},
        {"1 ms before the end", 19, rfbNone, false, 1},
        {"at the end", 1, rfbNone, false, 0},
        {"a movement 15 ms after the end", 15, rfbNone, true, 30},
        {"a press 5 ms later begins the interval anew", 5, rfbButton1MaskDown, true, 30},
    };
    int x = 10;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        InputRig::advanceMs(s.afterMs);
        if (s.passes) {
            EXPECT_TRUE(filter.pass(s.flags, hx::Point(x += 10, 10), 0));
        }
        EXPECT_EQ(filter.msUntilNextMove(), s.waitMs);
    }
    hx::time::test_clock::freeze(false);
}

// A thread without call queue has no place for the held movement's send, which would otherwise
// run on the timer's own thread, beside the thread that holds the proxies: nothing is sent.
TEST(InputControlProxies, AMovementHeldOnAThreadWithoutCallQueueIsNotSent)
{
    hx::time::test_clock::freeze(true);
    std::atomic<bool> sent{false};
    std::thread plain([&sent] {
        MovementFilter filter;
        EXPECT_TRUE(filter.pass(rfbNone, hx::Point(10, 10), 0));
        HeldMovement held;
        held.keepIfNeeded(filter, hx::Point(20, 10), [&sent] { sent = true; });
        InputRig::advanceMs(40);
        // The timer thread gets real time to fire what it would.
        for (int wait = 0; wait < 50 && !sent; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    plain.join();
    EXPECT_FALSE(sent);
    hx::time::test_clock::freeze(false);
}

TEST(InputControlProxies, TheLocalEntriesSendOnBehalfOfTheOwnUserWithTimeAndComment)
{
    InputRig rig;
    const std::string own = rig.input->getOwnUserId();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own, rig.server->getNetworkAddress());

    MouseAction click(rfbButton3MaskDown, hx::Point(-5, 7), 0, QX_HAND, true);
    bool ok = false;
    click.setCreation(hx::time::DateTime::FromISO8601("2026-03-04T05:06:07:089Z", ok));
    ASSERT_TRUE(ok);
    click.setComment("menu");
    rig.input->controlMouse(click);
    std::string text = rig.lastText(kHome);
    for (const std::string& part : {own, std::string("2026-03-04T05:06:07:089Z"), std::string("menu"),
                                    std::string("-5")})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(text.find("QX_HAND"), std::string::npos) << "the shape stays here";

    rig.input->controlKeyboard(KeyboardAction(cXK_Return, MODIFIER_KEY, true));
    text = rig.lastText(kHome);
    EXPECT_NE(text.find("controlKeyboardRequest"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(cXK_Return)), std::string::npos) << text;
    EXPECT_EQ(rig.input->getRequestingKeyboardUser(), own);
    EXPECT_EQ(rig.input->requestingUserChannels().at(own), InputControlRMI::cLocalChannel);

    // Blanks and parentheses in the pointing user's description travel as they are.
    EXPECT_EQ(rig.pointer->getUserDescr(),
              hx::basic_service::GetUserName() + " (" + hx::basic_service::GetHostName() + ")");
    rig.pointer->pointerMouseRequest("Jane (Q) Doe (desk 2)", rfbButton1MaskDown, hx::Point(1, 1), "t", "");
    EXPECT_NE(rig.lastText(kHome).find("Jane (Q) Doe (desk 2)"), std::string::npos) << rig.lastText(kHome);
    EXPECT_EQ(rig.sent(kRecorder, "pointerMouseRequest") + rig.sent(kRecorder, "controlMouseRequest"), 0)
        << "requests go to the home alone";
}

TEST(InputControlProxies, EventsAreTakenInSignalledAndPassedOnUnlessEqualToTheLast)
{
    InputRig rig;
    InputListener listener;
    rig.input->mMouseEvent.connect(&listener, &InputListener::onMouse);
    rig.input->mKeyboardEvent.connect(&listener, &InputListener::onKeyboard);
    const std::string own = rig.input->getOwnUserId();

    mouseEvent(rig, "B", rfbNone, hx::Point(0, 0), 0, QX_NONE);
    EXPECT_TRUE(listener.mMouse.empty()) << "equal to the starting action";
    mouseEvent(rig, "B", rfbButton1MaskDown, hx::Point(3, 4), 0, QX_IBEAM);
    mouseEvent(rig, "C", rfbButton1MaskDown, hx::Point(3, 4), 0, QX_IBEAM);
    mouseEvent(rig, "C", rfbButton1MaskDown, hx::Point(3, 4), -120, QX_IBEAM);
    mouseEvent(rig, own, rfbButton1MaskUp, hx::Point(3, 4), 0, QX_IBEAM);

    ASSERT_EQ(listener.mMouse.size(), 3u);
    EXPECT_FALSE(listener.mMouse[0].isSynthetic());
    EXPECT_EQ(listener.mMouse[1].wheel(), -120) << "a wheel turn is taken in at the same place";
    EXPECT_TRUE(listener.mMouse[2].isSynthetic()) << "the echo of the own input";
    EXPECT_EQ(rig.input->getMouse().flags(), rfbButton1MaskUp);
    EXPECT_EQ(rig.input->getMouse().shape(), QX_IBEAM);
    EXPECT_EQ(rig.input->getMouseUserEvent(), own);
    EXPECT_EQ(rig.sent(kRecorder, "onControlMouseEvent"), 3);
    EXPECT_EQ(rig.sent(kHome, "onControlMouseEvent"), 0) << "events go to subscribers alone";

    homeSends(rig, "onControlKeyboardEvent", own, true, 0x61u, 0x61u);
    homeSends(rig, "onControlKeyboardEvent", own, true, 0x61u, 0x61u);
    ASSERT_EQ(listener.mKeys.size(), 2u) << "keyboard events are never filtered";
    EXPECT_EQ(listener.mKeys[0], KeyboardAction(0x61, 0x61, true, false)) << "nor synthetic";
    EXPECT_EQ(rig.input->getKeyboardUserEvent(), own);
    EXPECT_EQ(rig.sent(kRecorder, "onControlKeyboardEvent"), 2);
}

TEST(InputControlProxies, EventsFromAChannelThatIsNotTheHomeAreRefused)
{
    const struct {
        const char* method;
        std::function<void(InputRig&)> send;
    } cases[] = {
        {"onControlMouseEvent",
         [](InputRig& rig) {
             sendsOver(rig, kRecorder, "onControlMouseEvent", std::string("X"), rfbButton1MaskDown,
                       hx::Point(321, 123), 0, QX_IBEAM);
         }},
        {"onControlKeyboardEvent",
         [](InputRig& rig) { sendsOver(rig, kRecorder, "onControlKeyboardEvent", std::string("X"), true, 0x61u, 0x61u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        InputRig rig;
        InputListener listener;
        rig.input->mMouseEvent.connect(&listener, &InputListener::onMouse);
        rig.input->mKeyboardEvent.connect(&listener, &InputListener::onKeyboard);
        c.send(rig);
        EXPECT_TRUE(listener.mMouse.empty());
        EXPECT_TRUE(listener.mKeys.empty());
        EXPECT_EQ(rig.input->getMouse().position(), hx::Point(0, 0));
        EXPECT_NE(rig.input->getMouseUserEvent(), "X");
        EXPECT_NE(rig.input->getKeyboardUserEvent(), "X");
        EXPECT_EQ(rig.sent(kRecorder, c.method), 0) << "nothing passed on";
    }
}

TEST(InputControlProxies, LosingAChannelReleasesTheUsersWhoseLastRequestsCameOverIt)
{
    const struct {
        const char* what;
        const char* keyboardUser;
        bool mouseOverRecorder;
        bool keyboardOverRecorder;
        int lost;
        int flushes;
    } cases[] = {
        {"the mouse user", "K", true, false, kRecorder, 1},
        {"one user of mouse and keyboard, once per role", "A", true, true, kRecorder, 2},
        {"another channel", "A", true, true, kHome, 0},
        {"a user whose last request was made here", "A", true, false, kRecorder, 0},
        {"requests made here", "A", false, false, kRecorder, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputRig rig;
        const auto request = [&](bool overRecorder, const std::function<void()>& send) {
            if (!overRecorder)
                return send();
            test_support::Receiving receiving(rig.server.server(), rig.channelId(kRecorder));
            send();
        };
        request(c.mouseOverRecorder,
                [&] { rig.input->controlMouseRequest("A", rfbNone, hx::Point(9, 9), 0, "t", ""); });
        request(c.keyboardOverRecorder, [&] { rig.input->controlKeyboardRequest(c.keyboardUser, true, 0x62, 0x62); });
        rig.input->onSubscriberDisconnected(rig.channelId(c.lost), hx::sl_DisconnectByUser);

        EXPECT_EQ(rig.sent(kHome, "flushStateRequest"), c.flushes);
        if (c.flushes > 0) {
            EXPECT_NE(rig.lastText(kHome).find("val=\"A\""), std::string::npos) << rig.lastText(kHome);
            EXPECT_EQ(rig.input->requestingUserChannels().count("A"), 0u);
            EXPECT_EQ(rig.input->getRequestingMouseUser(), "");
        }
    }
}

TEST(InputControlProxies, WithoutAServerNothingIsSentButTheBookkeepingStillChanges)
{
    SmartPtr<InputControlClientProxy> input(new InputControlClientProxy(hx::Empty()));
    input->controlKeyboard(KeyboardAction(cXK_a, 'a', true));
    EXPECT_EQ(input->getRequestingKeyboardUser(), InputControlRMI::cUninitializedUser);
    input->flushState();
    EXPECT_EQ(input->getRequestingKeyboardUser(), "");
    EXPECT_TRUE(input->requestingUserChannels().empty()) << "forgets \"not_initalized\"";
}

TEST(InputControlProxies, TheRecorderPausesAndResumesAndTheHomeStateIsAnnounced)
{
    InputRig rig;
    InputListener listener;
    rig.input->getSubscribtionStateChangeEvent().connect(&listener, &InputListener::onSubscription);
    test_support::RecordingChannel& recorder = rig.server.join();
    EXPECT_TRUE(rig.input->isStreamAvailable());

    rig.input->start(recorder.id());
    EXPECT_TRUE(rig.input->isRecording(recorder.id()));
    rig.input->pause(recorder.id(), true);
    EXPECT_FALSE(rig.input->isRecording(recorder.id()));
    EXPECT_EQ(rig.sent(kHome, "flushStateRequest"), 0) << "no request came over the recorder's channel";
    rig.input->pause(recorder.id(), false);
    EXPECT_TRUE(rig.input->isRecording(recorder.id()));
    rig.input->stop(recorder.id());
    EXPECT_FALSE(rig.input->isRecording(recorder.id()));

    rig.input->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    EXPECT_EQ(listener.mSubscriptionChanges, 1);
    EXPECT_FALSE(rig.input->isStreamAvailable());
}

TEST(InputControlProxies, TheRecordsNameTheTypesRolesAndEnumerations)
{
    const sl::TypeInfo* local = LocalInputControlInterface::getStaticTypeInfo();
    const sl::TypeInfo* rmi = InputControlRMI::getStaticTypeInfo();
    const sl::TypeInfo* proxy = InputControlClientProxy::getStaticTypeInfo();
    const auto behaviour = [](const sl::TypeInfo* t) { return t->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT); };
    EXPECT_EQ(local->GetXmlName(), "LocalInputControlInterface");
    EXPECT_EQ(rmi->GetXmlName(), "InputControl");
    EXPECT_EQ(proxy->GetXmlName(), "InputControl");
    EXPECT_EQ(PointerMouseRMI::getStaticTypeInfo()->GetXmlName(), "PointerMouse");
    EXPECT_EQ(PointerMouseClientProxy::getStaticTypeInfo()->GetXmlName(), "PointerMouse");
    EXPECT_EQ(behaviour(local), uint64_t{sl::IS_SYSTEM});
    EXPECT_EQ(behaviour(rmi), uint64_t{sl::IS_INTERFACE});
    EXPECT_EQ(behaviour(proxy), uint64_t{sl::IS_PROXY | sl::IS_CLIENT});
    EXPECT_EQ(behaviour(PointerMouseClientProxy::getStaticTypeInfo()), uint64_t{sl::IS_PROXY | sl::IS_CLIENT});

    std::vector<std::pair<std::string, int>> methods;
    for (const auto* method : rmi->GetMethods())
        methods.emplace_back(method->GetName(), method->GetRole());
    const std::vector<std::pair<std::string, int>> expected = {
        {"controlKeyboardRequest", sl::AddressLabel::REQUEST}, {"controlMouseRequest", sl::AddressLabel::REQUEST},
        {"flushStateRequest", sl::AddressLabel::REQUEST},      {"onControlMouseEvent", sl::AddressLabel::EVENT},
        {"onControlKeyboardEvent", sl::AddressLabel::EVENT},   {"getRecordingStreamSourceLCI", sl::AddressLabel::PRIVATE}};
    EXPECT_EQ(methods, expected);

    std::vector<std::string> names;
    for (const auto* property : rmi->GetProperties())
        names.push_back(property->GetName());
    ASSERT_GE(names.size(), 3u + 17u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"mLastMouseAction_mPos", "mLastMouseAction_mShape",
                                        "mLastMouseAction_mModifiers", "cMouseShapeNames", "QX_ARROW"}));
    EXPECT_EQ(names[3 + 16], "QX_NONE");
    EXPECT_EQ(names[3 + 17], "cModifiers");
    EXPECT_NE(std::find(names.begin(), names.end(), "cX11ToSymbolName"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "cXK_Return"), names.end());

    // The viewer finds the local interface of an object it made by type name.
    SmartPtr<InputControlClientProxy> input(new InputControlClientProxy(hx::Empty()));
    LocalInputControlInterface* found = nullptr;
    sl::ArgContainer args;
    LocalInputControlInterface** out = &found;
    args.mArgs[args.mCount++] = &out;
    EXPECT_EQ(input->rawInvoke("getLocalInputControlInterface", args), hx::NoError);
    EXPECT_EQ(found, input.get());
    EXPECT_EQ(SmartPtr<PointerMouseClientProxy>(new PointerMouseClientProxy)->getInstanceName(), "zozPointerMouse");
}
