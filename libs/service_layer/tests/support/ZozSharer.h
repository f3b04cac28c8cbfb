#pragma once
// The sharing computer a ZOZ viewer endpoint connects to, for tests and benchmarks: a ZozPeer
// whose host objects are a window manager of the plain relay store showing one desktop whose
// root window holds a bitmap content, fed with the test encoder's tile updates of synthetic
// 1920 x 1080 screens; an input-control and a pointer home that record the requests they get;
// and a clipboard server. Every object lives on the peer node's thread; the operations here are
// called from the test's thread.

#include "applicationsharing/WindowTypeStore.h"
#include "remote_control/InputControlRMI.h"
#include "remote_control/PointerMouseRMI.h"
#include "support/BmpContentEncoder.h"
#include "support/ZozPeer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service {
class ClipboardServer;
}

namespace test_support {

// The home of the input-control object: keeps one line per request it received.
class InputControlServer : public service::remote_control::InputControlRMI {
    SL_REFLECTED_CLASS(InputControlServer, "test_support::InputControlServer")
public:
    using MODIFIERS = service::remote_control::MODIFIERS;
    using MOUSE_SHAPE_NAME = service::remote_control::MOUSE_SHAPE_NAME;

    InputControlServer() = default;
    explicit InputControlServer(const std::string& path) : InputControlRMI(path) {}
    ~InputControlServer() override { disconnect_all(); }
    static void describe(sl::ClassDescription<InputControlServer>& c);

    void controlKeyboardRequest(const std::string& user, bool pressed, unsigned unicode, unsigned x11) override;
    void controlMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position, int wheel,
                             const std::string& time, const std::string& comment) override;
    void flushStateRequest(const std::string& user) override;
    void onControlKeyboardEvent(const std::string&, bool, unsigned, unsigned) override {}
    void onControlMouseEvent(const std::string&, MODIFIERS, hx::Point, int, MOUSE_SHAPE_NAME) override {}

    std::vector<std::string> requests() const;

private:
    void note(const std::string& line);

    mutable std::mutex mLock;
    std::vector<std::string> mRequests;
};

// The home of the pointer object: keeps one line per request it received.
class PointerMouseServer : public service::remote_control::PointerMouseRMI {
    SL_REFLECTED_CLASS(PointerMouseServer, "test_support::PointerMouseServer")
public:
    ~PointerMouseServer() override { disconnect_all(); }
    static void describe(sl::ClassDescription<PointerMouseServer>& c);

    void pointerMouseRequest(const std::string& user, service::remote_control::MODIFIERS flags, hx::Point position,
                             const std::string& time, const std::string& comment) override;

    std::vector<std::string> requests() const;

private:
    mutable std::mutex mLock;
    std::vector<std::string> mRequests;
};

class ZozSharer {
public:
    using Store = service::WindowTypeStore4Proxy;
    static constexpr const char* cDesktop = "sharer desktop";

    // Listens on a free port of `host` with the stack `builder` makes; `name` is its computer's
    // name on the network of remote objects, which its URLs' paths begin with.
    ZozSharer(const std::string& host, const ZozPeer::Builder& builder, const std::string& name = "sharer");
    ~ZozSharer();

    bool listening() const { return mPeer.url.isValidAddress(); }
    // The URL of the host object `name`, with `passphrase` as session token.
    sl::Url url(const std::string& name, const std::string& passphrase = std::string()) const;
    static constexpr const char* cWindowManager = "zozWndMngr";
    static constexpr const char* cInputControl = "zozInputControl";
    static constexpr const char* cPointer = "zozPointerMouse";
    static constexpr const char* cClipboard = "ZozClipboard";

    // Encodes the frame's changes and hands them to the desktop's content, as the sharing
    // computer's screen grabber does.
    void show(const SyntheticFrame& frame);
    // Hands updates encoded elsewhere to the desktop's content, in their order; each is passed
    // on at once to the viewers that follow the stream, without the relay's pacing.
    void send(const std::vector<BandUpdate>& updates);
    // The picture a viewer should show: what the encoder sent, cut to the root window.
    struct Picture {
        int width = 0;
        int height = 0;
        // 0x00RRGGBB, rows from the top.
        std::vector<uint32_t> pixels;
        // Per pixel: it lies in a DCT tile, which the viewer's decoder may round otherwise.
        std::vector<bool> inDctTile;
    };
    Picture expectedPicture();
    // Gives the desktop's root window a new size (a monitor change of the sharing computer).
    void resize(int width, int height);
    // The sharer's window manager has a subscriber, and how many.
    int windowManagerSubscribers();
    // The viewers the desktop's content passes updates on to (its relay's current clients).
    int contentViewers();

    std::vector<std::string> inputRequests() { return mInput->requests(); }
    std::vector<std::string> pointerRequests() { return mPointer->requests(); }
    int clipboardSubscribers();

    ZozPeer& peer() { return mPeer; }
    // The traffic of the desktop's content in bytes: received, passed on unchanged and
    // re-encoded by the relay for viewers that lacked updates.
    struct Traffic {
        int64_t received = 0;
        int64_t forwarded = 0;
        int64_t reencoded = 0;
    };
    Traffic traffic();

private:
    ZozPeer mPeer;
    BmpContentEncoder mEncoder;
    SmartPtr<Store::WindowManager> mManager;
    SmartPtr<Store::WindowNode> mRoot;
    SmartPtr<Store::WindowBmpContent> mContent;
    SmartPtr<InputControlServer> mInput;
    SmartPtr<PointerMouseServer> mPointer;
    SmartPtr<service::ClipboardServer> mClipboard;
    hx::Rect mRootBox;
};

} // namespace test_support
