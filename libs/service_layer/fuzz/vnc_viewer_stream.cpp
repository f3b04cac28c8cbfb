// Everything a VNC server sends to the viewer endpoint, through the endpoint's own record
// callbacks (picture, frame size, monitor layout, pointer position, cut text): the handshake,
// then the message loop, until the server's bytes run out. Invariants (checked by the
// sanitizers): no read or write outside a buffer, no undefined arithmetic, no hang.
//
// Input: a 16-bit big-endian split point, then the server's bytes. The part before the split
// point goes first; the rest follows once the owner thread has taken what the first part
// reported (the monitor layout, the frame size), as it does when a server pauses.
#include "LibraryLifetime.h"
#include "private/MelkoApplication.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "service/LocalConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

class OneListener : public service::LocalConnectionService {
public:
    void addLocalPortForwarding(const sl::Url&, const UrlCallback& onSuccess, const FailureCallback&) override
    {
        const sl::Url local("127.0.0.1", port);
        hx::threading::post2current(hx::delegate::makeFunctorBox([onSuccess, local] { onSuccess(local); }));
    }
    unsigned port = 0;
};

struct Outcome {
    std::atomic<bool> ended{false};
};

void serve(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vnc_viewer_stream";
        static char* argv[] = {name, nullptr};
        auto* made = new QGuiApplication(argc, argv);
        hx::MelkoApplication::GetDynamicSingletonPtr("vnc viewer stream fuzz");
        hx::InitializeManager();
        return made;
    }();
    (void)app;
    if (size < 2)
        return 0;
    const size_t split = std::min<size_t>(size - 2, (size_t(data[0]) << 8) | data[1]);
    const std::vector<uint8_t> bytes(data + 2, data + size);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();

    std::atomic<bool> firstSent{false};
    std::atomic<bool> goOn{false};
    std::thread peer([&] {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        auto sendAll = [&](const uint8_t* from, size_t count) {
            while (count > 0) {
                const ssize_t sent = send(connection, from, count, MSG_NOSIGNAL);
                if (sent <= 0)
                    return;
                from += sent;
                count -= size_t(sent);
            }
        };
        sendAll(bytes.data(), split);
        firstSent = true;
        while (!goOn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sendAll(bytes.data() + split, bytes.size() - split);
        shutdown(connection, SHUT_WR);
        char sink[4096];
        while (read(connection, sink, sizeof sink) > 0) {
        }
        close(connection);
    });

    {
        service::ServiceRepository repository;
        SmartPtr<OneListener> forwarding(new OneListener);
        forwarding->port = ntohs(address.sin_port);
        repository.registerType("NetworkConnectionService", forwarding);
        Outcome outcome;
        auto viewer = std::make_unique<service::VncRemoteAccessEndpoint>(repository);
        viewer->connect(sl::Url("vnc://10.1.2.3:5900"), [] {}, [&outcome](hx::ErrorID) { outcome.ended = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!firstSent && std::chrono::steady_clock::now() < deadline)
            serve(std::chrono::milliseconds(1));
        // What the first part reported reaches the owner thread before the rest is sent.
        serve(std::chrono::milliseconds(15));
        goOn = true;
        while (!outcome.ended && std::chrono::steady_clock::now() < deadline)
            serve(std::chrono::milliseconds(1));
        viewer->disconnectAll();
        serve(std::chrono::milliseconds(1));
    }
    goOn = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    peer.join();
    return 0;
}
