#include "remote_access/UnavailableRemoteAccessClientService.h"

#include "log/FullLog.h"

namespace service {

namespace {

// Connects nothing; the first connection request names the missing viewer.
class UnavailableEndpoint : public RemoteAccessEndpoint {
public:
    void connectAppsharing(const sl::Url&, const sl::Url&) override { refuse(); }
    void connectClipboard(const sl::Url&) override { refuse(); }
    void connectPointerMouse(const sl::Url&) override { refuse(); }
    void disconnectAll() override {}

private:
    void refuse()
    {
        if (mTold)
            return;
        mTold = true;
        hx::FullLog(hx::LogWarning) << "the remote-access viewer is not available: the presented screen is not shown";
    }

    bool mTold = false;
};

} // namespace

boost::shared_ptr<RemoteAccessEndpoint> UnavailableRemoteAccessClientService::createRemoteAccessEndpoint()
{
    return boost::shared_ptr<RemoteAccessEndpoint>(new UnavailableEndpoint);
}

} // namespace service
