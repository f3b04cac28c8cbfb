// The viewer endpoint factory services and the remote-access facade over them: endpoints made
// per request and reported when still alive at shutdown; selection by URL scheme with the
// other endpoint disconnected, the switch announced on the facade's signals, forwarding to
// the selected endpoint, and recording that follows the selection.
#include "remote_access/EndpointFactoryServices.h"
#include "remote_access/RemoteAccessClientServiceImpl.h"
#include "remote_access/RemoteAccessEndpoint.h"

#include "service/ServiceRepository.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using service::IRemoteAccessEndpoint;
using service::RemoteAccessEndpoint;

// An endpoint that writes what it is asked into a shared trace, under its kind's name.
class TracedEndpoint : public IRemoteAccessEndpoint {
public:
    TracedEndpoint(const std::string& kind, bool recordable, std::vector<std::string>& trace)
        : mKind(kind), mRecordable(recordable), mTrace(trace)
    {
        mMonitors.push_back(QRect(0, 0, recordable ? 100 : 200, 10));
    }
    const std::vector<QRect>& monitors() const override { return mMonitors; }
    const QRect& virtualScreen() const override { return mMonitors.front(); }
    void connectAppsharing(const sl::Url&, const sl::Url&) override { note("connectAppsharing"); }
    void connectClipboard(const sl::Url&) override { note("connectClipboard"); }
    void connectPointerMouse(const sl::Url&) override { note("connectPointerMouse"); }
    void disconnectAll() override { note("disconnectAll"); }
    void notifyChange() override
    {
        note("notifyChange");
        IRemoteAccessEndpoint::notifyChange();
    }
    bool isRecordable() const override { return mRecordable; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(const std::string&, const std::string&) override { note("startRecording"); }
    // Every start fails, as on a disk without room for the movie.
    hx::ErrorID recordingStartError() const override { return hx::hx_CouldNotWriteFile; }
    void pauseRecording() override { note("pauseRecording"); }
    void resumeRecording() override { note("resumeRecording"); }
    void stopRecording() override { note("stopRecording"); }
    uint32_t getRecordingDurationMs() const override { return 7; }
    uint32_t getRecordingSizeBytes() const override { return 9; }

private:
    void note(const std::string& what) { mTrace.push_back(mKind + " " + what); }

    std::string mKind;
    bool mRecordable;
    std::vector<std::string>& mTrace;
    std::vector<QRect> mMonitors;
};

template <class Abstract> class TracedFactory : public Abstract {
public:
    TracedFactory(const std::string& kind, bool recordable, std::vector<std::string>& trace)
        : mKind(kind), mRecordable(recordable), mTrace(trace)
    {
    }
    boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
    {
        mTrace.push_back("create " + mKind);
        return boost::shared_ptr<IRemoteAccessEndpoint>(new TracedEndpoint(mKind, mRecordable, mTrace));
    }

private:
    std::string mKind;
    bool mRecordable;
    std::vector<std::string>& mTrace;
};

// Counts the facade's announcements.
struct Announcements : hx::delegate::CallBack {
    explicit Announcements(std::vector<std::string>& trace) : mTrace(trace) {}
    ~Announcements() override { disconnect_all(); }
    void geometry() { mTrace.push_back("facade geometry"); }
    void surface(const QRect& rect) { mTrace.push_back("facade surface " + std::to_string(rect.width())); }
    void status() { mTrace.push_back("facade status"); }
    void mouse(const service::remote_control::MouseAction&) { mTrace.push_back("facade mouse"); }
    void change() { mTrace.push_back("facade change"); }
    std::vector<std::string>& mTrace;
};

// The facade on a thread with a call queue, its factory services traced.
struct FacadeRig {
    FacadeRig()
    {
        worker.run([&] {
            services.reset(new service::ServiceRepository);
            services->registerType(service::ZozClientService::cTypeName,
                                   SmartPtr<service::Service>(
                                       new TracedFactory<service::ZozClientService>("zoz", true, trace)));
            services->registerType(service::VncClientService::cTypeName,
                                   SmartPtr<service::Service>(
                                       new TracedFactory<service::VncClientService>("vnc", false, trace)));
            facade.reset(new RemoteAccessEndpoint(*services));
            announcements.reset(new Announcements(trace));
            facade->geometryChangedSignal.connect(announcements.get(), &Announcements::geometry);
            facade->surfaceChangedSignal.connect(announcements.get(), &Announcements::surface);
            facade->connectionStatusChangedSignal.connect(announcements.get(), &Announcements::status);
            facade->getMouseEvent().connect(announcements.get(), &Announcements::mouse);
            facade->getChangeEvent().connect(announcements.get(), &Announcements::change);
        });
    }
    ~FacadeRig()
    {
        worker.run([&] {
            announcements.reset();
            facade.reset();
            services.reset();
        });
    }
    // Runs fn on the facade's thread, then lets the deferred announcements of that turn happen;
    // answers the trace it left.
    std::vector<std::string> step(const std::function<void()>& fn)
    {
        worker.run([&] {
            trace.clear();
            fn();
        });
        std::vector<std::string> left;
        worker.run([&] { left = trace; });
        return left;
    }

    test_support::Worker worker{"facade"};
    std::vector<std::string> trace;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<RemoteAccessEndpoint> facade;
    std::unique_ptr<Announcements> announcements;
};

sl::Url urlOf(const std::string& text)
{
    return sl::Url(text);
}

const std::vector<std::string> cSwitchAnnounced = {"facade geometry", "facade status", "facade mouse",
                                                   "facade status"};

} // namespace

TEST(RemoteAccessFacade, SelectsByTheUrlsSchemeDisconnectsTheOtherAndAnnouncesEachSwitch)
{
    FacadeRig rig;
    const sl::Url vnc = urlOf("vnc://10.0.0.5:5900");
    const sl::Url zoz = urlOf("zoz://10.0.0.6:8000/app/WindowManager");

    EXPECT_EQ(rig.step([&] { rig.facade->connectAppsharing(vnc, vnc); }),
              (std::vector<std::string>{"create vnc", "vnc notifyChange", "facade geometry", "facade surface 200",
                                        "facade status", "facade mouse", "facade status", "vnc connectAppsharing",
                                        "facade change"}))
        << "the endpoint's change and the facade's own merge into one announcement";
    EXPECT_EQ(rig.step([&] { rig.facade->connectClipboard(zoz); }),
              (std::vector<std::string>{"vnc disconnectAll", "create zoz", "zoz notifyChange", "facade geometry",
                                        "facade surface 100", "facade status", "facade mouse", "facade status",
                                        "zoz connectClipboard", "facade change"}));
    EXPECT_EQ(rig.step([&] { rig.facade->connectPointerMouse(zoz); }),
              (std::vector<std::string>{"vnc disconnectAll", "zoz connectPointerMouse"}))
        << "the same scheme selects nothing new";

    EXPECT_EQ(rig.step([&] { rig.facade->disconnectAll(); }),
              (std::vector<std::string>{"zoz disconnectAll", "vnc disconnectAll"}));
    rig.worker.run([&] { EXPECT_EQ(rig.facade->monitors().at(0).width(), 100) << "the selection stays"; });

    EXPECT_EQ(rig.step([&] { rig.facade->connectAppsharing(urlOf("rdp://10.0.0.7:3389"), vnc); }),
              (std::vector<std::string>{"vnc disconnectAll", "zoz disconnectAll", "facade geometry",
                                        "facade surface 0", "facade status", "facade mouse", "facade status",
                                        "facade change"}));
    rig.worker.run([&] {
        EXPECT_FALSE(rig.facade->hasSelectedEndpoint());
        EXPECT_TRUE(rig.facade->monitors().empty());
        EXPECT_TRUE(rig.facade->virtualScreen().isNull());
        EXPECT_TRUE(rig.facade->hasZozEndpoint() && rig.facade->hasVncEndpoint()) << "kept, not released";
    });
    EXPECT_EQ(rig.step([&] { rig.facade->resetEndpoint(); }), std::vector<std::string>()) << "nothing to switch";
}

TEST(RemoteAccessFacade, RecordingFollowsTheSelectionAndAVncScreenIsNotRecorded)
{
    FacadeRig rig;
    const sl::Url vnc = urlOf("vnc://10.0.0.5:5900");
    rig.step([&] { rig.facade->connectAppsharing(vnc, vnc); });
    test_support::ConsoleLog log(hx::LogWarning);
    EXPECT_EQ(rig.step([&] {
        EXPECT_FALSE(rig.facade->isRecordable());
        rig.facade->startRecording("/tmp/a.swf", "/tmp/p.swf");
        EXPECT_EQ(rig.facade->recordingStartError(), hx::dl_ServiceNotSupported) << "the refusal is the start's answer";
        rig.facade->stopRecording();
        EXPECT_EQ(rig.facade->getRecordingSizeBytes(), 0u);
    }),
              std::vector<std::string>()) << "no ZOZ endpoint is made for it";
    EXPECT_NE(log.stop().find("recording refused: dl_ServiceNotSupported"), std::string::npos);

    rig.step([&] { rig.facade->connectAppsharing(urlOf("zoz://10.0.0.6:8000/a"), vnc); });
    EXPECT_EQ(rig.step([&] {
        EXPECT_TRUE(rig.facade->isRecordable());
        rig.facade->startRecording("/tmp/a.swf", "/tmp/p.swf");
        EXPECT_EQ(rig.facade->recordingStartError(), hx::hx_CouldNotWriteFile) << "the ZOZ endpoint's answer";
        rig.facade->pauseRecording();
        EXPECT_EQ(rig.facade->getRecordingDurationMs(), 7u);
    }),
              (std::vector<std::string>{"zoz startRecording", "zoz pauseRecording"}));

    // A VNC screen shown meanwhile refuses a new recording, but the ZOZ recording still open
    // is paused, resumed, finished and measured.
    rig.step([&] { rig.facade->connectAppsharing(vnc, vnc); });
    EXPECT_EQ(rig.step([&] {
        rig.facade->startRecording("/tmp/b.swf", "/tmp/p.swf");
        rig.facade->pauseRecording();
        rig.facade->resumeRecording();
        rig.facade->stopRecording();
        EXPECT_EQ(rig.facade->getRecordingDurationMs(), 7u);
        EXPECT_EQ(rig.facade->getRecordingSizeBytes(), 9u);
    }),
              (std::vector<std::string>{"zoz pauseRecording", "zoz resumeRecording", "zoz stopRecording"}));

    // With nothing selected the ZOZ endpoint records, made first when needed.
    FacadeRig fresh;
    EXPECT_EQ(fresh.step([&] { fresh.facade->startRecording("/tmp/a.swf", "/tmp/p.swf"); }),
              (std::vector<std::string>{"create zoz", "zoz startRecording"}));
}

// A process without the ZOZ client service has nothing to record with: the start's answer says
// so, and the session does not take the recording for running.
TEST(RemoteAccessFacade, AStartWithoutAZozServiceToRecordWithIsAnsweredAsNotSupported)
{
    test_support::Worker worker{"facade"};
    worker.run([] {
        service::ServiceRepository services;
        RemoteAccessEndpoint facade(services);
        test_support::ConsoleLog log(hx::LogError);
        facade.startRecording("/tmp/a.swf", "/tmp/p.swf");
        EXPECT_EQ(facade.recordingStartError(), hx::dl_ServiceNotSupported);
        EXPECT_NE(log.stop().find("is not available"), std::string::npos);
    });
}

TEST(ViewerEndpointServices, EachRequestMakesAnEndpointAndLivingOnesAreNamedAtShutdown)
{
    test_support::Worker worker{"services"};
    worker.run([&] {
        auto services = std::make_unique<service::ServiceRepository>();
        services->registerType<service::RdpClientServiceImpl>();
        services->registerType<service::RemoteAccessClientServiceImpl>();
        const auto rdp = services->instance<service::RdpClientService>();
        ASSERT_TRUE(rdp);
        const auto first = rdp->createRemoteAccessEndpoint();
        const auto second = rdp->createRemoteAccessEndpoint();
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(static_cast<service::RdpClientServiceImpl&>(*rdp).endpoints().living(), 2u);
        const auto facades = services->instance<service::RemoteAccessClientService>();
        const auto facade = facades->createRemoteAccessEndpoint();
        EXPECT_NE(dynamic_cast<RemoteAccessEndpoint*>(facade.get()), nullptr);

        test_support::ConsoleLog log(hx::LogError);
        services.reset();
        const std::string text = log.stop();
        size_t lines = 0;
        for (size_t at = text.find("still have living RemoteAccessEndpoints!"); at != std::string::npos;
             at = text.find("still have living RemoteAccessEndpoints!", at + 1))
            ++lines;
        EXPECT_EQ(lines, 2u) << "the RDP service names its two; the facades' service names none";
    });
}
