// The recording steps over loopback: the supporter's ZOZ viewer shows a sharing computer of the
// tests on 127.0.0.1, the steps start and stop its recording, and the movie they name is read
// back by the recordings' independent reader; a VNC viewer's screen is refused.
#include "SessionRecordingControl.h"

#include "recording/flash/FlashRecorderServer.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/CommandOutput.h"
#include "support/Eventually.h"
#include "support/SyntheticFrames.h"
#include "support/TempFolder.h"
#include "support/TestNetwork.h"
#include "support/ZozSharer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

// Last: the Qt headers define keywords that the headers above use as names.
#include "support/MainThreadEnvironment.h"

namespace {

// The fixture's report callback collects what SessionRecordingControl says into lines, and the
// tests compare those lines whole, so a missing, extra or reordered report fails too. One test
// connects a viewer to a sharer, starts and stops twice, then destroys the viewer and reads the
// finished movie from disk. The other hands the control an endpoint of the kind it refuses.
// Waiting goes through eventuallyOnMainThread, on the main thread that the environment registered
// here sets up before the first test.
const testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new test_support::MainThreadEnvironment("supporter_recording"));

using scripted_supporter::SessionRecordingControl;
using test_support::eventuallyOnMainThread;
using Lines = std::vector<std::string>;

class SessionRecordingControlTest : public testing::Test {
protected:
    SessionRecordingControlTest()
    {
        // Registered in the constructor, so the network service is in the repository before a test
        // builds its endpoint from it.
        services.registerType(service::NetworkConnectionService::cTypeName,
                              SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    }

    test_support::TempFolder temp;
    // Has no extension: the control adds ".swf", and a number when that name is taken, so with
    // case.swf present the movie becomes case_1.swf.
    const std::string baseName = temp / "case";
    const std::string player = temp / "player.swf";
    service::ServiceRepository services;
    Lines lines;
    const scripted_supporter::StepReport report = [this](const std::string& line) { lines.push_back(line); };
};

long long fileSize(const std::string& path)
{
    struct stat info {};
    // -1 keeps a file that does not exist apart from an empty one, which gives 0.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

TEST_F(SessionRecordingControlTest, RecordsTheCustomersScreenIntoAMovieTheIndependentReaderReads)
{
    test_support::ZozSharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    sharer.show(test_support::textFrame());
    auto viewer = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    viewer->connectAppsharing(sharer.url(test_support::ZozSharer::cWindowManager),
                              sharer.url(test_support::ZozSharer::cInputControl));
    // Recording starts only once the sharer has its subscriber and the viewer holds a picture.
    ASSERT_TRUE(eventuallyOnMainThread([&] { return sharer.windowManagerSubscribers() > 0 && viewer->image(); }));

    // An earlier movie of the name stays.
    test_support::writeFile(temp / "case.swf", "an earlier movie");
    const std::string movie = temp / "case_1.swf";
    SessionRecordingControl recording(*viewer, player, report);
    recording.start(baseName);
    // The second start is refused while the first recording runs; the recorder's path checked
    // below is still the first movie's.
    recording.start(baseName);
    EXPECT_EQ(lines, (Lines{"recording-started " + movie, "recording-failed sl_WrongState"}));
    EXPECT_EQ(viewer->recorder()->getMoviePath(), movie);
    ASSERT_TRUE(eventuallyOnMainThread([&] { return viewer->isRecording(); })) << "records while the screen is shown";
    // A change of the customer's screen while it records.
    sharer.show(test_support::photoFrame());
    ASSERT_TRUE(eventuallyOnMainThread([&] { return viewer->getRecordingSizeBytes() > 0; }));

    // Drops the start reports, so that the comparison below sees only those of the two stops.
    lines.clear();
    recording.stop();
    recording.stop();
    // Measured right after the stop and again once the viewer is destroyed: equal sizes show that
    // the destruction added nothing to the movie.
    const long long size = fileSize(movie);
    ASSERT_GT(size, 0);
    EXPECT_EQ(lines, (Lines{"recording-stopped " + movie + " " + std::to_string(size), "recording-failed sl_WrongState"}));
    viewer.reset();
    EXPECT_EQ(fileSize(movie), size) << "the movie was finished within the stop";
    EXPECT_EQ(test_support::readFile(temp / "case.swf"), "an earlier movie");

    const QJsonObject read =
        test_support::commandJson(std::string("python3 ") + MELKO_SWF_CHECK + " movie '" + movie + "'");
    ASSERT_FALSE(read.isEmpty());
    ASSERT_FALSE(read.contains("error")) << read["error"].toString().toStdString();
    EXPECT_FALSE(read["meta_records"].toArray().isEmpty()) << "the recorder's control records";
    EXPECT_FALSE(read["data_records"].toArray().isEmpty()) << "the customer's screen";
}

TEST_F(SessionRecordingControlTest, AScreenSharedOverVncIsNotRecordedAndLeavesNoMovie)
{
    service::VncRemoteAccessEndpoint viewer(services);
    SessionRecordingControl recording(viewer, player, report);
    recording.start(baseName);
    // The refused start left no recording to end, so this stop reports sl_WrongState.
    recording.stop();
    EXPECT_EQ(lines, (Lines{"recording-failed dl_ServiceNotSupported", "recording-failed sl_WrongState"}));
    EXPECT_EQ(fileSize(baseName + ".swf"), -1);
}
