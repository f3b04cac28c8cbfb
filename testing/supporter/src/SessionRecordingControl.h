#pragma once
// The supporter's "record-start" and "record-stop" steps: the recording of what his viewer
// shows of the customer's screen, as a self-playing movie with its HTML page beside it. The
// viewer's recorder writes the movie; it records while the customer's window model is shown
// and pauses while none is. Only a ZOZ screen is recorded: a viewer of another kind (VNC)
// refuses, and so does this step.
//
// The movie's path is the recording's base name with ".swf", or, when a movie of that name
// exists, with "_1.swf", "_2.swf", ...: an earlier movie is kept. Reports "recording-started
// MOVIE", "recording-stopped MOVIE BYTES" (the movie's size once it is finished), or
// "recording-failed ERROR": dl_ServiceNotSupported for a screen that is not recorded,
// sl_WrongState for a start while recording or a stop without a recording.

#include "ErrorID.h"
#include "StepReport.h"

#include <string>

namespace service {
class IRemoteAccessEndpoint;
}

namespace scripted_supporter {

class SessionRecordingControl {
public:
    // The viewer that shows the customer's screen and the player file the movie's page refers
    // to.
    SessionRecordingControl(service::IRemoteAccessEndpoint& viewer, const std::string& player,
                            const StepReport& report);

    // The recording's base name is a path without extension, as the session's log paths name it.
    void start(const std::string& baseName);
    void stop();

private:
    void fail(hx::ErrorID error);

    service::IRemoteAccessEndpoint& mViewer;
    std::string mPlayer;
    // The movie of the recording under way; empty while none runs.
    std::string mMovie;
    StepReport mReport;
};

} // namespace scripted_supporter
