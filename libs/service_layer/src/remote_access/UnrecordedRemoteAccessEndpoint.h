#pragma once
// The base of the endpoints that record nothing: what they show is not recordable, no recording
// ever runs, every recording request does nothing and a start answers dl_ServiceNotSupported.

#include "remote_access/IRemoteAccessEndpoint.h"

namespace service {

class UnrecordedRemoteAccessEndpoint : public IRemoteAccessEndpoint {
public:
    bool isRecordable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(const std::string&, const std::string&) override {}
    hx::ErrorID recordingStartError() const override { return hx::dl_ServiceNotSupported; }
    void pauseRecording() override {}
    void resumeRecording() override {}
    void stopRecording() override {}
    uint32_t getRecordingDurationMs() const override { return 0; }
    uint32_t getRecordingSizeBytes() const override { return 0; }
};

} // namespace service
