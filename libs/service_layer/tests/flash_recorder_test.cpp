// The recording server with two recordable sources of the test: its states and reports, the
// key-frame and pause records of its control slots, and the movie it leaves, read back by the
// independent reader of tests/support/swf_recording_check.py.

#include "recording/RecordingStreamSourceBase.h"
#include "recording/flash/FlashRecorderServer.h"
#include "recording/flash/RecorderConnector.h"
#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/SerializationContextScopes.h"
#include "recording/flash/SWF_Movie.h"

#include "SerializationLifetime.h"
#include "rpc/NameResolution.h"
#include "command_line/CommandLine.h"
#include "support/CommandOutput.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/Eventually.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <unistd.h>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using service::recording::FlashRecorderServer;
using service::recording::RecorderRMI;

// A remotable object that records: it sends OnTickEvent to its subscribers. It serves as the
// home and as the proxy of a home elsewhere.
class TickSourceBase : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickSourceBase, "test::RecorderTickSourceBase")
public:
    TickSourceBase() = default;
    explicit TickSourceBase(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<TickSourceBase>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER | sl::IS_CLIENT);
    }
};

class TickSource : public service::recording::RecordingStreamSourceBase<TickSourceBase> {
    SL_REFLECTED_CLASS(TickSource, "test::RecorderTickSource")
public:
    TickSource() = default;
    explicit TickSource(const std::string& path) : RecordingStreamSourceBase(path) {}
    static void describe(sl::ClassDescription<TickSource>& c)
    {
        c.base<TickSourceBase>();
        c.behaviour(sl::IS_SERVER | sl::IS_CLIENT);
        c.method<&TickSource::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
        c.method<&TickSource::getRecordingStreamSourceLCI>("getRecordingStreamSourceLCI", sl::AddressLabel::PRIVATE);
    }
    void OnTickEvent(const std::string&) {}
    void tick(const std::string& text) { remoteInvoke(sl::AddressLabel(), &TickSource::OnTickEvent, text); }
};

// Keeps every state report.
class ReportingRecorder : public FlashRecorderServer {
public:
    ReportingRecorder() = default;
    explicit ReportingRecorder(const SmartPtr<hx::threading::ThreadInfo>& owner) : FlashRecorderServer(owner) {}
    void setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error) override
    {
        mReports.emplace_back(state, error);
        mThreads.push_back(pthread_self());
        FlashRecorderServer::setRecordingState(state, moviePath, error);
    }
    void onStreamDataSourceEvent(const std::string& name,
                                 const SmartPtr<sl::presentation::WeakReferenceData>& reference,
                                 const SmartPtr<sl::IExternizable>& source, hx::ErrorID error) override
    {
        ++mSourceEvents;
        FlashRecorderServer::onStreamDataSourceEvent(name, reference, source, error);
    }
    std::vector<std::pair<RecState, hx::ErrorID>> takeReports() { return std::exchange(mReports, {}); }

    std::vector<std::pair<RecState, hx::ErrorID>> mReports;
    std::vector<pthread_t> mThreads;
    int mSourceEvents = 0;
};

using Reports = std::vector<std::pair<RecorderRMI::RecState, hx::ErrorID>>;

QJsonObject readMovie(const std::string& path)
{
    return test_support::commandJson(std::string("python3 ") + MELKO_SWF_CHECK + " movie '" + path + "'");
}

// The texts of a stream's records that contain the marker, in the movie's order.
std::vector<std::string> recordsWith(const QJsonObject& movie, const char* area, const std::string& marker)
{
    std::vector<std::string> texts;
    for (const QJsonValue& record : movie[area].toArray()) {
        const std::string xml = record.toObject()["xml"].toString().toStdString();
        if (xml.find(marker) != std::string::npos)
            texts.push_back(xml);
    }
    return texts;
}

class FlashRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        sl::InitializeSerialization();
        mServer.reset(new test_support::RecordingServer("viewer", 0));
        mRecorder = new ReportingRecorder;
        mRecorder->configure("Recorder", sl::IS_SERVER, false, 0, 0);
        ASSERT_TRUE((*mServer)->assignObject(mRecorder.get()));
        for (auto* source : {&mDesktop, &mMouse}) {
            *source = new TickSource(source == &mDesktop ? "desktop" : "mouse");
            (*source)->configure((*source)->getInstanceName(), sl::IS_SERVER, false, 0, 0);
            ASSERT_TRUE((*mServer)->assignObject(source->get()));
        }
        attach(RecorderRMI::cDefaultDesktopStream, mDesktop);
        attach(RecorderRMI::cDefaultMouseStream, mMouse);
    }
    void TearDown() override
    {
        mRecorder.reset();
        mDesktop.reset();
        mMouse.reset();
        mServer.reset();
        sl::ReleaseSerialization();
    }
    void attach(const std::string& name, const SmartPtr<TickSource>& source)
    {
        mRecorder->setStreamDataSource(name, sl::presentation::WeakReferenceData::createWeakReference(*source),
                                       source, 0);
    }
    bool sourcesRecord() const
    {
        const int channel = mRecorder->getDataStreamsChannel();
        return mDesktop->isRecording(channel) && mMouse->isRecording(channel);
    }
    bool noSourceRecords() const
    {
        const int channel = mRecorder->getDataStreamsChannel();
        return !mDesktop->isRecording(channel) && !mMouse->isRecording(channel);
    }

    RecorderRMI::PauseData pauseSlot() const
    {
        RecorderRMI::PauseData pause;
        EXPECT_TRUE(mRecorder->recordingStreamProperties()->getSlot(RecorderRMI::cPause, &pause));
        return pause;
    }

    test_support::SteppedTimer mTimer;
    test_support::TempFolder mFolder;
    std::unique_ptr<test_support::RecordingServer> mServer;
    SmartPtr<ReportingRecorder> mRecorder;
    SmartPtr<TickSource> mDesktop;
    SmartPtr<TickSource> mMouse;
};

TEST_F(FlashRecorder, PausedStartPauseResumeAndStopReportTheirStatesAndLeaveAMovieWithTheMessagesInOrder)
{
    EXPECT_EQ(mRecorder->getDataSourceError(), hx::NoError);
    EXPECT_EQ(mRecorder->dataStreamRefs().size(), 2u);

    mRecorder->startRecording(mFolder / "movies/rec", "", 1000, true);
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::PREPARED, hx::NoError}}));
    EXPECT_EQ(mRecorder->keyFrameInterval(), FlashRecorderServer::cLeastKeyFrameInterval);
    EXPECT_EQ(mRecorder->getMoviePath(), mFolder / "movies/rec.swf");
    EXPECT_TRUE(noSourceRecords()) << "prepared records the control slots only";
    mDesktop->tick("lost while prepared");

    mRecorder->pause(true);
    mRecorder->startRecording(mFolder / "other", "", 0, false);
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::PREPARED, hx::sl_WrongState},
                                                 {RecorderRMI::PREPARED, hx::sl_WrongState}}));

    mRecorder->pause(false);
    EXPECT_TRUE(sourcesRecord());
    mDesktop->tick("first");
    mMouse->tick("second");
    mRecorder->pause(true);
    EXPECT_TRUE(noSourceRecords());
    EXPECT_TRUE(pauseSlot().mOnOff);
    mDesktop->tick("lost while paused");
    mRecorder->pause(false);
    EXPECT_FALSE(pauseSlot().mOnOff);
    mRecorder->pause(false);
    mMouse->tick("third");
    EXPECT_EQ(mRecorder->takeReports(),
              (Reports{{RecorderRMI::RECORDING, hx::NoError},
                       {RecorderRMI::PAUSING, hx::NoError},
                       {RecorderRMI::RECORDING, hx::NoError},
                       {RecorderRMI::RECORDING, hx::NoError}}));

    mRecorder->stopRecording();
    mRecorder->stopRecording();
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::STOPPED, hx::NoError},
                                                 {RecorderRMI::STOPPED, hx::sl_WrongState}}));
    EXPECT_TRUE(noSourceRecords());
    mMouse->tick("after the stop");

    const QJsonObject movie = readMovie(mFolder / "movies/rec.swf");
    ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
    const std::vector<std::string> ticks = recordsWith(movie, "data_records", "OnTickEvent");
    ASSERT_EQ(ticks.size(), 3u);
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NE(ticks[i].find(std::vector<std::string>{"first", "second", "third"}[i]), std::string::npos)
            << ticks[i];
    // The control slots in the meta stream: their state with the streams' descriptions when
    // the recording was prepared, then the key frame of the pause, the pause and the resumption.
    const std::vector<std::string> state = recordsWith(movie, "meta_records", "foo=\"Copy\"");
    ASSERT_EQ(state.size(), 1u);
    for (const char* stream : {"\"DefaultDesktop\"", "\"DefaultMouse\"", "\"cControlSlot\""})
        EXPECT_NE(state[0].find(stream), std::string::npos) << stream;
    std::vector<std::string> changes;
    for (const std::string& xml : recordsWith(movie, "meta_records", "OnSetSlotsEvent"))
        for (const char* slot : {"\"cKeyFrame\"", "\"cPause\""})
            if (xml.find(slot) != std::string::npos)
                changes.push_back(slot);
    EXPECT_EQ(changes, (std::vector<std::string>{"\"cKeyFrame\"", "\"cPause\"", "\"cPause\""}));
}

TEST_F(FlashRecorder, AStreamGrowingPastTheKeyFrameIntervalGivesOneKeyFrameAtTheNextTick)
{
    mRecorder->startRecording(mFolder / "rec", "", 0, false);
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::PREPARED, hx::NoError},
                                                 {RecorderRMI::RECORDING, hx::NoError}}));
    mTimer.ticks(40);
    EXPECT_TRUE(mRecorder->takeReports().empty()) << "no key frame before the stream has grown";

    std::mt19937 random(3);
    std::string noise(300 * 1024, ' ');
    for (int part = 0; part < 4; ++part) {
        for (char& c : noise)
            c = static_cast<char>('a' + random() % 26);
        mDesktop->tick(noise);
    }
    ASSERT_GT(mRecorder->movie()->getStreamDataLocation().second, FlashRecorderServer::cLeastKeyFrameInterval);
    mTimer.ticks(int(hx::time::LayerTimer::getTicksFromPeriodMs(FlashRecorderServer::cKeyFramePeriodMs)));
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::PAUSING, hx::NoError},
                                                 {RecorderRMI::RECORDING, hx::NoError}}));
    EXPECT_TRUE(sourcesRecord());
    mTimer.ticks(40);
    EXPECT_TRUE(mRecorder->takeReports().empty()) << "the next key frame is an interval further";
    mRecorder->stopRecording();

    const QJsonObject movie = readMovie(mFolder / "rec.swf");
    ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
    EXPECT_EQ(recordsWith(movie, "meta_records", "\"cKeyFrame\"").size(), 1u);
    EXPECT_EQ(recordsWith(movie, "meta_records", "\"cPause\"").size(), 0u);
}

// The stream position of the next key frame is a 32-bit length, as the file's own: one an
// interval beyond the stream that would pass 4 GiB stays at the largest length instead of
// wrapping to one the stream has already passed, which would make a key frame at every tick.
TEST_F(FlashRecorder, AKeyFrameIntervalReachingPastTheLargestStreamMakesNoKeyFrameAtEveryTick)
{
    mRecorder->startRecording(mFolder / "rec", "", 0xFFFFFFFFu, false);
    mDesktop->tick(std::string(4096, 'x'));
    // The pause flushes the stream; the resume sets the next key frame an interval beyond it.
    mRecorder->pause(true);
    mRecorder->pause(false);
    ASSERT_GT(mRecorder->movie()->getStreamDataLocation().second, 0u);
    EXPECT_EQ(mRecorder->takeReports(),
              (Reports{{RecorderRMI::PREPARED, hx::NoError}, {RecorderRMI::RECORDING, hx::NoError},
                       {RecorderRMI::PAUSING, hx::NoError}, {RecorderRMI::RECORDING, hx::NoError}}));
    mTimer.ticks(int(hx::time::LayerTimer::getTicksFromPeriodMs(FlashRecorderServer::cKeyFramePeriodMs)) * 3);
    EXPECT_TRUE(mRecorder->takeReports().empty()) << "a key frame though the stream is far from the next one";
    mRecorder->stopRecording();
}

TEST_F(FlashRecorder, AMovieThatCannotBeCreatedIsReportedAndTheRecorderStaysStopped)
{
    // A file where the movie's folder belongs, and a movie name that leads into a missing
    // folder (a dangling link counts as free). The line about it names the movie on its one
    // line, also where the name holds a line break and a terminal control.
    std::ofstream(mFolder / "file") << "in the way";
    ASSERT_EQ(symlink((mFolder / "nowhere/movie.swf").c_str(), (mFolder / "link.swf").c_str()), 0);
    const struct {
        const char* name;
        const char* logged; // as the line names it
    } movies[] = {{"file/rec", "file/rec"}, {"link", "link"},
                  {"file/rec\nforged record\x1b[2J", "file/rec\\nforged record\\x1b[2J"}};
    for (const auto& [name, logged] : movies) {
        test_support::ConsoleLog log;
        mRecorder->startRecording(mFolder / name, "", 0, false);
        const std::string written = log.stop();
        EXPECT_NE(written.find("could not create path '" + mFolder / logged), std::string::npos) << written;
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
        const Reports reports = mRecorder->takeReports();
        ASSERT_EQ(reports.size(), 1u) << name;
        EXPECT_EQ(reports[0].first, RecorderRMI::STOPPED) << name;
        EXPECT_NE(reports[0].second, hx::NoError) << name;
        EXPECT_FALSE(mRecorder->movie()) << name;
        EXPECT_TRUE(noSourceRecords()) << name;
    }
}

TEST_F(FlashRecorder, ARecorderDestroyedWhileRecordingFinishesItsMovie)
{
    mRecorder->startRecording(mFolder / "rec", "", 0, false);
    mDesktop->tick("kept");
    (*mServer)->removeObject(mRecorder.get());
    mRecorder.reset();
    const QJsonObject movie = readMovie(mFolder / "rec.swf");
    ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
    EXPECT_EQ(recordsWith(movie, "data_records", "kept").size(), 1u);
}

} // namespace

namespace {

TEST_F(FlashRecorder, SourcesAttachOnceAreReplacedAndRemovedWithTheirSlots)
{
    const auto& controlSlots = mRecorder->recordingStreamProperties();
    EXPECT_EQ(mRecorder->mSourceEvents, 2);
    EXPECT_TRUE(controlSlots->hasSlot(RecorderRMI::cDefaultDesktopStream));
    attach(RecorderRMI::cDefaultDesktopStream, mDesktop);
    EXPECT_EQ(mRecorder->mSourceEvents, 2) << "the same source again changes nothing";

    mRecorder->startRecording(mFolder / "rec", "", 0, false);
    ASSERT_TRUE(sourcesRecord());
    SmartPtr<TickSource> screen(new TickSource("screen"));
    screen->configure("screen", sl::IS_SERVER, false, 0, 0);
    ASSERT_TRUE((*mServer)->assignObject(screen.get()));
    attach(RecorderRMI::cDefaultDesktopStream, screen);
    const int channel = mRecorder->getDataStreamsChannel();
    EXPECT_FALSE(mDesktop->isRecording(channel)) << "the replaced source stops";
    EXPECT_TRUE(screen->isRecording(channel)) << "its successor records at once";
    RecorderRMI::StreamData description;
    ASSERT_TRUE(controlSlots->getSlot(RecorderRMI::cDefaultDesktopStream, &description));
    EXPECT_EQ(description.mSlot, RecorderRMI::cDefaultDesktopStream);
    EXPECT_EQ(description.mZozPath, (*mServer)->getNetworkAddress() + screen->getRessourcePath());

    mRecorder->setStreamDataSource(RecorderRMI::cDefaultMouseStream, {}, {}, 0);
    EXPECT_FALSE(mMouse->isRecording(channel));
    EXPECT_FALSE(controlSlots->hasSlot(RecorderRMI::cDefaultMouseStream));
    EXPECT_EQ(mRecorder->dataStreamRefs().count(RecorderRMI::cDefaultMouseStream), 0u);

    // An object that is no recordable source is refused with the error of the call.
    SmartPtr<demo::CounterServer> counter(new demo::CounterServer("counter"));
    mRecorder->setStreamDataSource("Counter", sl::presentation::WeakReferenceData::createWeakReference(*counter),
                                   counter, 0);
    EXPECT_EQ(mRecorder->getDataSourceError(), hx::sl_UnknownMethod);
    EXPECT_EQ(mRecorder->dataStreamRefs().count("Counter"), 0u);
    EXPECT_FALSE(controlSlots->hasSlot("Counter"));
    mRecorder->stopRecording();
    EXPECT_FALSE(screen->isRecording(channel));
}

// The cache flag goes into every new movie and into the current one; an installed movie takes
// both streams from then on and caches as the recorder says.
TEST_F(FlashRecorder, AnInstalledMovieTakesTheStreamsAndEveryMovieCachesAsTheRecorderSays)
{
    EXPECT_EQ(mRecorder->getCachedStreamData().length(), 0u) << "no movie yet";
    mRecorder->cacheStreams(true);
    mRecorder->startRecording(mFolder / "first", "", 0, false);
    mDesktop->tick("into the first");
    const SmartPtr<service::SWF_Movie> first = mRecorder->movie();

    SmartPtr<service::SWF_Movie> second(new service::SWF_Movie);
    ASSERT_EQ(second->start(mFolder / "second.swf", "", "root"), hx::NoError);
    mRecorder->setMovie(second.get());
    mDesktop->tick("into the second");
    mMouse->tick("also into the second");
    mRecorder->stopRecording();
    EXPECT_FALSE(second->isRunning()) << "the recorder stops the movie it holds";
    ASSERT_EQ(first->stop(), hx::NoError);

    const auto dataArea = second->getStreamDataLocation();
    EXPECT_GT(dataArea.second, 0u);
    EXPECT_EQ(mRecorder->getCachedStreamData().length(), dataArea.second) << "the installed movie caches";
    EXPECT_EQ(mRecorder->getCachedMetaData().length(), uint32_t(service::SWF_Movie::cMetaCapacity));
    EXPECT_EQ(first->cachedStream().length(), first->getStreamDataLocation().second) << "so did the first";
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"first.swf", {"into the first"}}, {"second.swf", {"into the second", "also into the second"}}};
    for (const auto& [file, texts] : expected) {
        const QJsonObject movie = readMovie(mFolder / file);
        ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
        const std::vector<std::string> ticks = recordsWith(movie, "data_records", "OnTickEvent");
        ASSERT_EQ(ticks.size(), texts.size()) << file;
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_NE(ticks[i].find(texts[i]), std::string::npos) << file << ": " << ticks[i];
    }

    mRecorder->cacheStreams(false);
    mRecorder->startRecording(mFolder / "third", "", 0, false);
    mDesktop->tick("not cached");
    mRecorder->stopRecording();
    EXPECT_EQ(mRecorder->getCachedStreamData().length(), 0u);
}

// A source named by its reference alone is the object living at the recorder's server; a
// reference that leads nowhere is refused with its error and makes nothing.
TEST_F(FlashRecorder, ASourceGivenByItsReferenceAloneIsTheObjectAtTheServer)
{
    SmartPtr<TickSource> screen(new TickSource("screen"));
    screen->configure("screen", sl::IS_SERVER, false, 0, 0);
    ASSERT_TRUE((*mServer)->assignObject(screen.get()));
    mRecorder->setStreamDataSource("Screen", sl::presentation::WeakReferenceData::createWeakReference(*screen), {}, 0);
    EXPECT_EQ(mRecorder->getDataSourceError(), hx::NoError);
    EXPECT_TRUE(mRecorder->recordingStreamProperties()->hasSlot("Screen"));

    const std::string type = screen->initTypeInfo()->GetXmlName();
    const struct {
        const char* name;
        std::string path;
        hx::ErrorID error;
    } refused[] = {
        {"empty path", "", hx::hx_NullPointer},
        {"no object at this server", (*mServer)->getNetworkAddress() + "nobody", hx::sl_CannotResolveRoute},
        {"a server nobody knows", "far/away/nobody", hx::sl_CannotResolveRoute},
    };
    for (const auto& c : refused) {
        mRecorder->setStreamDataSource(c.name, sl::presentation::WeakReferenceData::createWeakReference(c.path, type),
                                       {}, 0);
        EXPECT_EQ(mRecorder->getDataSourceError(), c.error) << c.name;
        EXPECT_EQ(mRecorder->dataStreamRefs().count(c.name), 0u) << c.name;
        EXPECT_FALSE(mRecorder->recordingStreamProperties()->hasSlot(c.name)) << c.name;
    }
    EXPECT_FALSE((*mServer)->hasObject("nobody")) << "nothing is made for a path of this server";

    mRecorder->startRecording(mFolder / "rec", "", 0, false);
    EXPECT_TRUE(screen->isRecording(mRecorder->getDataStreamsChannel()));
    screen->tick("found by its reference");
    mRecorder->stopRecording();
    const QJsonObject movie = readMovie(mFolder / "rec.swf");
    ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
    EXPECT_EQ(recordsWith(movie, "data_records", "found by its reference").size(), 1u);
}

// A reference to an object behind a neighbour gets a proxy made at the recorder's server, which
// joins its home through the neighbour; the recorder's channel subscribes to the proxy while it
// records.
TEST_F(FlashRecorder, ASourceBehindANeighbourIsAProxyMadeForItsReferenceThatJoinsItsHome)
{
    test_support::RecordingChannel& neighbour = mServer->join();
    {
        const test_support::Receiving receiving(mServer->server(), neighbour.id());
        (*mServer)->getNameResolution()->OnRegistrationEvent("X/", false);
        (*mServer)->getNameResolution()->OnRegistrationResponse("viewer/", hx::NoError);
    }
    (*mServer)->getTypeRepository()->SetType(TickSource::getStaticTypeInfo());
    const std::string type = mDesktop->initTypeInfo()->GetXmlName();
    mRecorder->setStreamDataSource("Remote", sl::presentation::WeakReferenceData::createWeakReference("X/screen", type),
                                   {}, 0);
    ASSERT_EQ(mRecorder->getDataSourceError(), hx::NoError);
    ASSERT_TRUE((*mServer)->hasObject("X/screen")) << "the proxy lives at the server";
    EXPECT_EQ(neighbour.allCalls("SubscribeRequest"), 1) << "the proxy joins its home";
    mRecorder->setStreamDataSource("Remote", sl::presentation::WeakReferenceData::createWeakReference("X/screen", type),
                                   {}, 0);
    EXPECT_EQ(neighbour.allCalls("SubscribeRequest"), 1) << "the same reference again changes nothing";

    hx::smart_ptr::HoldAlive pin;
    auto* proxy = dynamic_cast<TickSource*>((*mServer)->getIExternizableInstance(pin, "X/screen"));
    ASSERT_NE(proxy, nullptr);
    mRecorder->startRecording(mFolder / "rec", "", 0, false);
    EXPECT_TRUE(proxy->isRecording(mRecorder->getDataStreamsChannel()));
    mRecorder->stopRecording();
    EXPECT_FALSE(proxy->isRecording(mRecorder->getDataStreamsChannel()));
    mRecorder->setStreamDataSource("Remote", {}, {}, 0);
    EXPECT_FALSE(mRecorder->recordingStreamProperties()->hasSlot("Remote"));
}

// The control slots live in a shared-property server, so they persist like any shared property.
TEST_F(FlashRecorder, TheControlSlotsAreASharedPropertyServerWhoseSlotsSaveAndLoadBack)
{
    using service::messaging::SharedPropertyServer;
    auto* home = dynamic_cast<SharedPropertyServer*>(mRecorder->recordingStreamProperties().get());
    ASSERT_NE(home, nullptr);
    mRecorder->startRecording(mFolder / "rec", "", 0, true);

    test_support::TempFolder shared;
    hx::commandLineInterface::globalInstance(("--sharedPropertyDir " + shared.path()).c_str());
    SmartPtr<SharedPropertyServer> copy(new SharedPropertyServer(home->getInstanceName()));
    const hx::ErrorID saved = home->saveFile(-2, 1, service::messaging::SHARED);
    const hx::ErrorID loaded = copy->loadFile(-2, 2, service::messaging::SHARED, false);
    hx::commandLineInterface::globalInstance("");
    ASSERT_EQ(saved, hx::NoError);
    ASSERT_EQ(loaded, hx::NoError);

    std::vector<std::string> homeNames, copyNames;
    for (const auto& slot : home->slotsSnapshot())
        homeNames.push_back(slot.first);
    for (const auto& slot : copy->slotsSnapshot())
        copyNames.push_back(slot.first);
    EXPECT_EQ(copyNames, homeNames);
    RecorderRMI::StreamData description;
    ASSERT_TRUE(copy->getSlot(RecorderRMI::cDefaultMouseStream, &description));
    EXPECT_EQ(description.mZozPath, (*mServer)->getNetworkAddress() + mMouse->getRessourcePath());
    mRecorder->stopRecording();
}

TEST_F(FlashRecorder, ACopyThatLosesItsHomeStaysRegisteredAndItsErrorIsKept)
{
    SmartPtr<TickSource> copy(new TickSource("copy"));
    copy->configure("copy", sl::IS_CLIENT, false, 0, 0);
    copy->setSubscribtionState(sl::IExternizable::Subscribed, 10, false, hx::NoError);
    attach("Copy", copy);
    EXPECT_EQ(mRecorder->getDataSourceError(), hx::NoError);
    copy->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    EXPECT_EQ(mRecorder->getDataSourceError(), hx::sl_TimeOut);
    EXPECT_EQ(mRecorder->dataStreamRefs().count("Copy"), 1u);
    EXPECT_TRUE(mRecorder->recordingStreamProperties()->hasSlot("Copy"));
}

TEST_F(FlashRecorder, CallsFromAnotherThreadRunOnTheOwnerThreadInTheirOrder)
{
    test_support::Worker worker("RecorderRMI_WorkerThread");
    SmartPtr<ReportingRecorder> recorder(new ReportingRecorder(worker.info()));
    recorder->configure("OwnedRecorder", sl::IS_SERVER, false, 0, 0);
    ASSERT_TRUE((*mServer)->assignObject(recorder.get()));
    recorder->startRecording(mFolder / "owned", "", 0, true);
    recorder->pause(false);
    recorder->stopRecording();
    recorder->pause(false);
    // Finishing the movie waits for its writer and runs the queued calls meanwhile: the
    // resumption may come while the recording ends or after it, and is refused either way.
    ASSERT_TRUE(test_support::eventually(worker, [&] { return recorder->mReports.size() == 4; }));
    Reports reports = recorder->takeReports();
    EXPECT_EQ(reports.at(reports[2].second == hx::NoError ? 3 : 2).second, hx::sl_WrongState);
    reports.erase(reports.begin() + (reports[2].second == hx::NoError ? 3 : 2));
    EXPECT_EQ(reports, (Reports{{RecorderRMI::PREPARED, hx::NoError},
                                {RecorderRMI::RECORDING, hx::NoError},
                                {RecorderRMI::STOPPED, hx::NoError}}));
    EXPECT_EQ(recorder->getState(), RecorderRMI::STOPPED);
    for (const pthread_t thread : recorder->mThreads)
        EXPECT_TRUE(pthread_equal(thread, worker.info()->GetSystemId()));
    (*mServer)->removeObject(recorder.get());
}

TEST_F(FlashRecorder, QueuedCallsArePendingUntilTheOwnerHasRunThemAndCanBeAwaited)
{
    test_support::Worker worker("RecorderRMI_WorkerThread");
    SmartPtr<ReportingRecorder> recorder(new ReportingRecorder(worker.info()));
    recorder->configure("AwaitedRecorder", sl::IS_SERVER, false, 0, 0);
    ASSERT_TRUE((*mServer)->assignObject(recorder.get()));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.thread().post(hx::delegate::makeFunctorBox([released] { released.wait(); }));
    EXPECT_FALSE(recorder->hasPendingTasks());

    recorder->startRecording(mFolder / "awaited", "", 0, true);
    recorder->pause(false);
    EXPECT_TRUE(recorder->hasPendingTasks()) << "the owner thread is busy: both calls wait";
    EXPECT_EQ(recorder->getState(), RecorderRMI::STOPPED);

    release.set_value();
    recorder->awaitPendingOperations();
    EXPECT_FALSE(recorder->hasPendingTasks());
    EXPECT_EQ(recorder->getState(), RecorderRMI::RECORDING);
    ASSERT_TRUE(worker.run([&] { recorder->stopRecording(); }));
    (*mServer)->removeObject(recorder.get());
}

// Another body of a source's subscription signal that can hold the signal's table of slots for
// reading: a receiver that cuts its connection then waits for the table, before its slot is
// cut, while this thread emits.
class SubscriptionSignalTable : public hx::delegate::signal1<sl::IExternizable*> {
public:
    explicit SubscriptionSignalTable(const signal1& signal) : signal1(signal) {}
    ~SubscriptionSignalTable() { letGo(); }
    // The receiver of the only slot.
    hx::delegate::CallBack* onlyReceiver()
    {
        std::vector<hx::delegate::CallBack*> receivers;
        mObserver->forEachLiveSlot([&](const auto& slot) { receivers.push_back(slot.receiver()); });
        return receivers.size() == 1 ? receivers.front() : nullptr;
    }
    void holdForReading() { mHeld = mObserver->acquire_read(); }
    void letGo()
    {
        if (std::exchange(mHeld, false))
            mObserver->release_read();
    }

private:
    bool mHeld = false;
};

// The source's subscription may change on its thread just as the recorder removes the source
// on its own: the descriptor whose last reference is gone, and whose deletion waits until the
// change is through, is left alone rather than handed to the recorder's thread for after its
// deletion.
TEST_F(FlashRecorder, ASubscriptionChangeMeetingTheRemovalOfItsSourceLeavesTheDescriptorAlone)
{
    test_support::Worker worker("recorder owner");
    SmartPtr<ReportingRecorder> recorder(new ReportingRecorder(worker.info()));
    recorder->configure("OwnedRecorder", sl::IS_SERVER, false, 0, 0);
    ASSERT_TRUE((*mServer)->assignObject(recorder.get()));
    SmartPtr<TickSource> copy(new TickSource("copy"));
    copy->configure("copy", sl::IS_CLIENT, false, 0, 0);
    copy->setSubscribtionState(sl::IExternizable::Subscribed, 10, false, hx::NoError);
    recorder->setStreamDataSource("Copy", sl::presentation::WeakReferenceData::createWeakReference(*copy), copy, 0);
    recorder->awaitPendingOperations();
    SubscriptionSignalTable table(copy->mSubscribtionChangedEvent);
    hx::delegate::CallBack* const descriptor = table.onlyReceiver();
    ASSERT_NE(descriptor, nullptr);

    table.holdForReading();
    recorder->setStreamDataSource("Copy", {}, {}, 0);
    // The deletion has given up the table and waits to cut the slot; the held table keeps the
    // descriptor's memory until then.
    while (descriptor->registeredTables() != 0)
        std::this_thread::yield();
    copy->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    table.letGo();
    ASSERT_TRUE(worker.run([] {})) << "after what the change queued";
    EXPECT_EQ(recorder->dataStreamRefs().count("Copy"), 0u);
    EXPECT_EQ(recorder->getDataSourceError(), hx::NoError) << "a removed source's loss is no error of the streams";
    (*mServer)->removeObject(recorder.get());
}

// A peer may ask for the state, but it neither commands the recorder nor tells it its state:
// the recorder is the home of its state and takes its own reports only.
TEST_F(FlashRecorder, APeerMayAskForTheStateButNotStartPauseStopOrReportOne)
{
    mRecorder->startRecording(mFolder / "rec", "", 0, true);
    const std::string moviePath = mRecorder->getMoviePath();
    mRecorder->takeReports();
    test_support::RecordingChannel& peer = mServer->join();
    const auto send = [&](const std::string& method, const std::string& values) {
        test_support::dispatch(mServer->server(),
                               "<Msg>\n\t<Cmd ref=\"viewer/Recorder\" foo=\"" + method + "\">\n" + values +
                                   "\t</Cmd>\n</Msg>\n",
                               peer.id());
    };
    const auto stateEvent = [](RecorderRMI::RecState state) {
        return "\t\t<Val type=\"xs:int\" val=\"" + std::to_string(state) +
               "\"/>\n\t\t<Val type=\"xs:string\" val=\"peer.swf\"/>\n"
               "\t\t<Val type=\"xs:long\" val=\"0\"/>\n\t\t<Val type=\"xs:int\" val=\"0\"/>\n";
    };
    send("stopRecordingRequest", "");
    send("pauseRequest", "\t\t<Val type=\"xs:boolean\" val=\"false\"/>\n");
    send("onStateEvent", stateEvent(RecorderRMI::RECORDING));
    send("getStateRequest", "");
    EXPECT_EQ(mRecorder->getState(), RecorderRMI::PREPARED) << "the stop and both resumptions were refused";
    EXPECT_EQ(mRecorder->getMoviePath(), moviePath);
    EXPECT_TRUE(noSourceRecords());
    EXPECT_TRUE(mRecorder->takeReports().empty());
    ASSERT_EQ(peer.calls("onStateEvent"), 1);
    EXPECT_NE(peer.lastText().find("val=\"1\""), std::string::npos) << peer.lastText();

    mRecorder->pause(false);
    mRecorder->takeReports();
    send("onStateEvent", stateEvent(RecorderRMI::STOPPED));
    EXPECT_EQ(mRecorder->getState(), RecorderRMI::RECORDING);
    EXPECT_EQ(mRecorder->getMoviePath(), moviePath);
    EXPECT_TRUE(sourcesRecord());
    mDesktop->tick("after the peer's report");
    {
        // The user's stop may come while a peer's call is dispatched (a session ending on a
        // peer's message); the recorder's own report of it still counts.
        const sl::CallerChannelScope during(peer.id());
        mRecorder->stopRecording();
    }
    EXPECT_EQ(mRecorder->takeReports(), (Reports{{RecorderRMI::STOPPED, hx::NoError}}))
        << "the user's stop still finds a recording to finish";
    EXPECT_FALSE(mRecorder->movie()->isRunning());
    const QJsonObject movie = readMovie(moviePath);
    ASSERT_FALSE(movie.contains("error")) << movie["error"].toString().toStdString();
    EXPECT_EQ(recordsWith(movie, "data_records", "after the peer's report").size(), 1u);
}

// The key-frame tick against the recorder's last release on its owner thread. Every tick of
// this process timer is a key-frame period, and a tick comes only when the test asks for one,
// so that no queued key-frame check holds the recorder when the owner releases it. A first
// entry of the timer lets the owner release the recording recorder in a tick that calls its
// key-frame check, a little later in each round: the tick that enters the check just as the
// deletion begins (the destructor waits for that tick) must leave the recorder alone rather
// than queue work on it.
class FlashRecorderKeyFrameTickAgainstLastRelease : public ::testing::Test {
protected:
    FlashRecorderKeyFrameTickAgainstLastRelease()
    {
        sl::InitializeSerialization();
        mServer.reset(new test_support::RecordingServer("viewer", 0));
        hx::time::LayerTimer::ReleaseSingleton();
        mTimer = new hx::time::LayerTimer(FlashRecorderServer::cKeyFramePeriodMs,
                                          hx::time::LayerTimer::TickSource::CallerTicks);
        mTimer->SetTimer(hx::time::LayerTimer::QUEUE_FRONT, 0,
                         &FlashRecorderKeyFrameTickAgainstLastRelease::onTickBegun, this, 1, nullptr, "tick begun");
        mTicker = std::thread([this] {
            while (!mStop) {
                if (mTicksDone.load() == mTicksRequested.load()) {
                    std::this_thread::yield();
                    continue;
                }
                mTimer->tick();
                mTicksDone.fetch_add(1);
            }
        });
    }
    ~FlashRecorderKeyFrameTickAgainstLastRelease() override
    {
        mStop = true;
        mTicker.join();
        mOwner.finish();
        mRecorder.reset();
        mServer.reset();
        hx::time::LayerTimer::ReleaseSingleton();
        sl::ReleaseSerialization();
    }

    static void onTickBegun(void* context, const unsigned long&)
    {
        auto* test = static_cast<FlashRecorderKeyFrameTickAgainstLastRelease*>(context);
        if (test->mArmed.exchange(false))
            test->mRelease = true;
    }
    // Until every tick asked for has ended.
    void awaitTicks()
    {
        while (mTicksDone.load() != mTicksRequested.load())
            std::this_thread::yield();
    }
    // On the owner: a recorder recording with its key-frame timer, which the server no longer
    // holds.
    void startRecorder(int round)
    {
        mRecorder = new FlashRecorderServer(mOwner.info());
        mRecorder->configure("Recorder", sl::IS_SERVER, false, 0, 0);
        ASSERT_TRUE((*mServer)->assignObject(mRecorder.get()));
        mRecorder->startRecording(mFolder / ("rec" + std::to_string(round)), "", 0, false);
        ASSERT_EQ(mRecorder->getState(), RecorderRMI::RECORDING);
        (*mServer)->removeObject(mRecorder.get());
    }
    // On the owner, once the calls queued to it have run: the recorder's last release in a tick
    // that calls its key-frame check.
    void releaseInATick(int delayNs)
    {
        ASSERT_EQ(mRecorder->refCount(), 1) << "the release below is the last";
        // Other work queued to the owner: finishing the movie runs queued calls only until its
        // file is closed, so a check queued behind these runs after the deletion.
        for (int call = 0; call < 200; ++call)
            mOwner.thread().post([] {});
        mArmed = true;
        mTicksRequested.fetch_add(1);
        while (!mRelease) // spinning, so that the release follows the tick's start at once
            ;
        mRelease = false;
        const auto releaseAt = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delayNs);
        while (std::chrono::steady_clock::now() < releaseAt)
            ;
        mRecorder = SmartPtr<FlashRecorderServer>();
    }

    test_support::TempFolder mFolder;
    std::unique_ptr<test_support::RecordingServer> mServer;
    hx::time::LayerTimer* mTimer = nullptr;
    std::atomic<bool> mStop{false};
    std::atomic<int> mTicksRequested{0};
    std::atomic<int> mTicksDone{0};
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mRelease{false};
    test_support::Worker mOwner{"recorder owner"};
    SmartPtr<FlashRecorderServer> mRecorder;
    std::thread mTicker;
};

TEST_F(FlashRecorderKeyFrameTickAgainstLastRelease, ATickMeetingTheDeletionQueuesNoWorkOnTheRecorder)
{
    for (int round = 0; round < 2000 && !HasFatalFailure(); ++round) {
        ASSERT_TRUE(mOwner.run([&] { startRecorder(round); }));
        mTicksRequested.fetch_add(1); // merges the key-frame entry; the check it queues runs first
        awaitTicks();
        // 0 to 10 us after the tick's start.
        ASSERT_TRUE(mOwner.run([&] { releaseInATick(round % 200 * 50); }));
        awaitTicks();
    }
    ASSERT_TRUE(mOwner.run([] {})) << "after what the last round queued";
}

// The mirror of the reported state: only time in RECORDING counts, and it starts from 0 when a
// recording leaves STOPPED.
TEST(RecorderMirror, TheDurationCountsOnlyRecordingTimeAndRestartsWithTheNextRecording)
{
    sl::InitializeSerialization();
    {
        test_support::SteppedTimer timer;
        SmartPtr<RecorderRMI> recorder(new RecorderRMI);
        const auto report = [&](RecorderRMI::RecState state, int ticks) {
            recorder->onStateEvent(state, "movie.swf", 0, hx::NoError);
            timer.ticks(ticks);
        };
        report(RecorderRMI::PREPARED, 10);
        EXPECT_TRUE(recorder->shouldRecord(RecorderRMI::META_STREAM));
        EXPECT_FALSE(recorder->shouldRecord(RecorderRMI::DATA_STREAM));
        report(RecorderRMI::RECORDING, 20);
        EXPECT_TRUE(recorder->shouldRecord(RecorderRMI::DATA_STREAM));
        EXPECT_EQ(recorder->getRecordingDurationMs(), 0u) << "the running phase counts at the next change";
        report(RecorderRMI::PAUSING, 30);
        EXPECT_EQ(recorder->getRecordingDurationMs(), 20u * 16);
        recorder->onStateEvent(RecorderRMI::PAUSING, "other.swf", 0, hx::sl_WrongState);
        EXPECT_EQ(recorder->getMoviePath(), "other.swf");
        EXPECT_EQ(recorder->getStateError(), hx::sl_WrongState);
        report(RecorderRMI::RECORDING, 5);
        report(RecorderRMI::STOPPED, 5);
        EXPECT_EQ(recorder->getRecordingDurationMs(), 25u * 16);
        EXPECT_FALSE(recorder->shouldRecord(RecorderRMI::META_STREAM));
        report(RecorderRMI::RECORDING, 3);
        report(RecorderRMI::STOPPED, 0);
        EXPECT_EQ(recorder->getRecordingDurationMs(), 3u * 16);
    }
    sl::ReleaseSerialization();
}

TEST(RecorderMirror, ASourceEventStoresOrRemovesTheReferenceAndKeepsItsError)
{
    RecorderRMI::StreamRefs refs;
    const auto desktop = sl::presentation::WeakReferenceData::createWeakReference("viewer/desktop", "WindowManager");
    EXPECT_FALSE(RecorderRMI::setReference(refs, "DefaultDesktop", {}));
    EXPECT_TRUE(refs.empty()) << "removing an absent name changes nothing";
    EXPECT_FALSE(RecorderRMI::setReference(refs, "DefaultDesktop", desktop));
    EXPECT_EQ(RecorderRMI::setReference(refs, "DefaultDesktop", {}), desktop);
    EXPECT_TRUE(refs.empty());

    SmartPtr<RecorderRMI> recorder(new RecorderRMI);
    recorder->onMetaDataSourceEvent("cControlSlot", desktop, {}, hx::sl_UnknownMethod);
    EXPECT_EQ(recorder->metaStreamRefs().size(), 1u);
    EXPECT_EQ(recorder->getMetaSourceError(), hx::sl_UnknownMethod);
    EXPECT_TRUE(recorder->dataStreamRefs().empty());
}

} // namespace
