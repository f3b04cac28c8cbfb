#pragma once
// A remote-access client service whose endpoints record every call as one line ("appsharing
// <url> <url>", "clipboard <url>", "pointer <url>", "disconnect", "startRecording <file>
// <player>", "pauseRecording", "resumeRecording", "stopRecording") into a list shared with the
// service, so a test reads what the endpoints were told; what an endpoint answers about its
// recording, its starts among it, the test sets. Main-thread doubles like the real ones.

#include "remote_access/RemoteAccessClientService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class RecordingRemoteAccessEndpoint : public service::IRemoteAccessEndpoint {
public:
    explicit RecordingRemoteAccessEndpoint(std::shared_ptr<std::vector<std::string>> calls) : mCalls(std::move(calls)) {}

    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override
    {
        mCalls->push_back("appsharing " + appSharing.toString() + " " + remoteControl.toString());
    }
    void connectClipboard(const sl::Url& clipboard) override { mCalls->push_back("clipboard " + clipboard.toString()); }
    void connectPointerMouse(const sl::Url& pointer) override { mCalls->push_back("pointer " + pointer.toString()); }
    void disconnectAll() override { mCalls->push_back("disconnect"); }

    bool isRecordable() const override { return recordable; }
    bool isRecording() const override { return recording; }
    bool isPause() const override { return paused; }
    void startRecording(const std::string& file, const std::string& player) override
    {
        mCalls->push_back("startRecording " + file + " " + player);
    }
    hx::ErrorID recordingStartError() const override { return startError; }
    void pauseRecording() override { mCalls->push_back("pauseRecording"); }
    void resumeRecording() override { mCalls->push_back("resumeRecording"); }
    void stopRecording() override { mCalls->push_back("stopRecording"); }
    uint32_t getRecordingDurationMs() const override { return durationMs; }
    uint32_t getRecordingSizeBytes() const override { return sizeBytes; }

    bool recordable = false;
    bool recording = false;
    bool paused = false;
    uint32_t durationMs = 0;
    uint32_t sizeBytes = 0;
    hx::ErrorID startError = hx::NoError;

private:
    std::shared_ptr<std::vector<std::string>> mCalls;
};

class RecordingRemoteAccessClientService : public service::RemoteAccessClientService {
public:
    boost::shared_ptr<service::IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
    {
        ++made;
        return boost::shared_ptr<service::IRemoteAccessEndpoint>(new RecordingRemoteAccessEndpoint(calls));
    }

    // What the service's endpoints were told, in order; taking it empties the list.
    std::vector<std::string> take() { return std::exchange(*calls, {}); }

    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    int made = 0;
};

} // namespace test_support
