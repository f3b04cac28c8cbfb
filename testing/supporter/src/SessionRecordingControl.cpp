#include "SessionRecordingControl.h"

#include "recording/flash/RecordingFiles.h"
#include "remote_access/IRemoteAccessEndpoint.h"

#include <sys/stat.h>

#include <sstream>

namespace scripted_supporter {

SessionRecordingControl::SessionRecordingControl(service::IRemoteAccessEndpoint& viewer, const std::string& player,
                                                 const StepReport& report)
    : mViewer(viewer), mPlayer(player), mReport(report)
{
}

void SessionRecordingControl::start(const std::string& baseName)
{
    if (!mViewer.isRecordable())
        return fail(hx::dl_ServiceNotSupported);
    if (!mMovie.empty())
        return fail(hx::sl_WrongState);
    // The viewer's recorder, on this thread, picks the same free name within the start.
    mMovie = service::recording::asSwfPath(service::recording::createUniqueMovieName(baseName));
    mViewer.startRecording(baseName, mPlayer);
    mReport("recording-started " + mMovie);
}

// The viewer's recorder lives on this thread and finishes the movie within the stop.
void SessionRecordingControl::stop()
{
    if (mMovie.empty())
        return fail(hx::sl_WrongState);
    mViewer.stopRecording();
    struct stat info {};
    const long long bytes = ::stat(mMovie.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    mReport("recording-stopped " + mMovie + " " + std::to_string(bytes));
    mMovie.clear();
}

void SessionRecordingControl::fail(hx::ErrorID error)
{
    std::ostringstream line;
    line << "recording-failed " << error;
    mReport(line.str());
}

} // namespace scripted_supporter
