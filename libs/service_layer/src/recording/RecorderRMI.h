#pragma once
// The session recorder as a remote-screen viewer uses it: the streams it records (the shared
// desktop and the remote pointer), the recording's state and its control. Recording into a
// file is not built yet: starting a recording says "not available" in the log and the
// recorder stays stopped, so nobody is told that something records.
//
// Threads: used on the thread that created it.

#include "delegate/Observable.h"
#include "presentation/IExternizable.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <string>

namespace service::recording {

class RecorderRMI : public sl::IExternizable, public hx::delegate::Observable {
    SL_REFLECTED_CLASS(RecorderRMI, "service::recording::RecorderRMI")
public:
    enum State { STOPPED = 0, PREPARED = 1, RECORDING = 2, PAUSING = 3 };
    static constexpr const char* cDefaultDesktopStream = "DefaultDesktop";
    static constexpr const char* cDefaultMouseStream = "DefaultMouse";

    RecorderRMI() = default;
    explicit RecorderRMI(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<RecorderRMI>& c);

    // Records the source under the stream name; the reference names the source's home.
    virtual void setStreamDataSource(const std::string& stream, const SmartPtr<sl::presentation::WeakReferenceData>& home,
                                     const SmartPtr<sl::IExternizable>& source, int flags);
    // Into the recording file, referring to the player file; prepared leaves it paused.
    virtual void startRecording(const std::string& recordingFile, const std::string& playerFile,
                                uint32_t keyFrameDistance, bool prepared);
    virtual void pause(bool paused);
    virtual void stopRecording();
    virtual State getState() const { return mState; }
    virtual uint32_t getRecordingDurationMs() const { return 0; }
    virtual uint32_t getRecordingSizeBytes() const { return 0; }

protected:
    State mState = STOPPED;
};

// The recorder registered under "Recorder" for the server behaviour.
class FlashRecorderServer : public RecorderRMI {
    SL_REFLECTED_CLASS(FlashRecorderServer, "service::recording::FlashRecorderServer")
public:
    FlashRecorderServer() = default;
    explicit FlashRecorderServer(const std::string& path) : RecorderRMI(path) {}
    static void describe(sl::ClassDescription<FlashRecorderServer>& c);
};

} // namespace service::recording
