#include "remote_access/UnavailableRemoteAccessClientService.h"

#include "log/FullLog.h"

namespace service {

namespace {

// Connects and records nothing; the first connection request and the first recording request
// each name the missing viewer.
class UnavailableEndpoint : public IRemoteAccessEndpoint {
public:
    void connectAppsharing(const sl::Url&, const sl::Url&) override { refuse(); }
    void connectClipboard(const sl::Url&) override { refuse(); }
    void connectPointerMouse(const sl::Url&) override { refuse(); }
    void disconnectAll() override {}

    bool isRecordable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(const std::string&, const std::string&) override { refuseRecording(); }
    void pauseRecording() override { refuseRecording(); }
    void resumeRecording() override { refuseRecording(); }
    void stopRecording() override {}
    uint32_t getRecordingDurationMs() const override { return 0; }
    uint32_t getRecordingSizeBytes() const override { return 0; }

private:
    void refuse()
    {
        if (mTold)
            return;
        mTold = true;
        hx::FullLog(hx::LogWarning) << "the remote-access viewer is not available: the presented screen is not shown";
    }
    void refuseRecording()
    {
        if (mToldRecording)
            return;
        mToldRecording = true;
        hx::FullLog(hx::LogWarning) << "the remote-access viewer is not available: the session is not recorded";
    }

    bool mTold = false;
    bool mToldRecording = false;
};

} // namespace

boost::shared_ptr<IRemoteAccessEndpoint> UnavailableRemoteAccessClientService::createRemoteAccessEndpoint()
{
    return boost::shared_ptr<IRemoteAccessEndpoint>(new UnavailableEndpoint);
}

} // namespace service
