#pragma once
// A remote-access client service whose endpoints record every call as one line ("appsharing
// <url> <url>", "clipboard <url>", "pointer <url>", "disconnect") into a list shared with the
// service, so a test reads what the endpoints were told. Main-thread doubles like the real ones.

#include "remote_access/RemoteAccessClientService.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class RecordingRemoteAccessEndpoint : public service::RemoteAccessEndpoint {
public:
    explicit RecordingRemoteAccessEndpoint(std::shared_ptr<std::vector<std::string>> calls) : mCalls(std::move(calls)) {}

    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override
    {
        mCalls->push_back("appsharing " + appSharing.toString() + " " + remoteControl.toString());
    }
    void connectClipboard(const sl::Url& clipboard) override { mCalls->push_back("clipboard " + clipboard.toString()); }
    void connectPointerMouse(const sl::Url& pointer) override { mCalls->push_back("pointer " + pointer.toString()); }
    void disconnectAll() override { mCalls->push_back("disconnect"); }

private:
    std::shared_ptr<std::vector<std::string>> mCalls;
};

class RecordingRemoteAccessClientService : public service::RemoteAccessClientService {
public:
    boost::shared_ptr<service::RemoteAccessEndpoint> createRemoteAccessEndpoint() override
    {
        ++made;
        return boost::shared_ptr<service::RemoteAccessEndpoint>(new RecordingRemoteAccessEndpoint(calls));
    }

    // What the service's endpoints were told, in order; taking it empties the list.
    std::vector<std::string> take() { return std::exchange(*calls, {}); }

    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    int made = 0;
};

} // namespace test_support
