/*
 * Plays a sharing computer on a ZozPeer's node: it builds a window manager with one desktop, feeds
 * encoded screen updates to that desktop's content and records the input requests that come back.
 * Calls from the test's thread enter the node's thread through run(), which also hands back their
 * results; the request lists are read directly, under their own locks. mEncoder remembers what has
 * been shown, and expectedPicture() is computed from it and mRootBox without asking the window
 * objects.
 */
#include "support/ZozSharer.h"

#include "applicationsharing/WindowManagerProxy.h"
#include "clipboard/ClipboardServer.h"
#include "graphic/Bitmap.h"

#include <limits>
#include <sstream>

namespace test_support {

namespace {

using service::remote_control::MODIFIERS;

// Runs the event as the RPC server runs one received: through the object's record, so that a
// home passes it on to its subscribers.
template <class... A> void received(sl::IExternizable& object, const std::string& method, A... args)
{
    // Only the addresses of the arguments are stored, so they are valid for the length of this
    // call and their types are not converted to what the method takes. Callers therefore spell the
    // exact type out, as in std::string(cDesktop).
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    object.rawInvoke(method, container);
}

// A sharing computer passes each update on to its viewers as its grabber makes it; only a relay
// between computers paces them by the speed groups' budgets. The double's relay store gets
// the budget of the whole update, so that it forwards every one unchanged and re-encodes
// nothing in its ticks.
void liftRelayPacing(service::SharedClientControl* control)
{
    // A content without a client control has no speed groups to lift.
    if (!control)
        return;
    for (int group = 0; group < service::SharedClientControl::kSpeedGroupCount; ++group)
        control->speedGroup(group).mBudget = std::numeric_limits<int32_t>::max();
}

// Tests compare recorded lines as text, so the form "(100, 200)", with its space, must stay as it
// is.
std::string pointText(const hx::Point& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

} // namespace

// Homes -----------------------------------------------------------------------------------------

void InputControlServer::describe(sl::ClassDescription<InputControlServer>& c)
{
    c.base<InputControlRMI>();
    c.behaviour(sl::IS_SERVER);
}

void InputControlServer::controlKeyboardRequest(const std::string& user, bool pressed, unsigned unicode,
                                                unsigned x11)
{
    // The unicode value comes before the X11 key symbol: Return pressed by user u gives "u key
    // down 13 65293".
    note(user + (pressed ? " key down " : " key up ") + std::to_string(unicode) + " " + std::to_string(x11));
}

void InputControlServer::controlMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position,
                                             int wheel, const std::string&, const std::string&)
{
    // The flags are written as a decimal number and the wheel comes last, as in "u mouse 0 (100,
    // 200) 120"; the two trailing strings are not recorded.
    note(user + " mouse " + std::to_string(static_cast<int>(flags)) + " " + pointText(position) + " " +
         std::to_string(wheel));
}

void InputControlServer::flushStateRequest(const std::string& user)
{
    note(user + " flush");
}

void InputControlServer::note(const std::string& line)
{
    // Requests arrive on the node's thread while a test reads them from its own; for the same
    // reason requests() returns a copy.
    std::lock_guard<std::mutex> hold(mLock);
    mRequests.push_back(line);
}

std::vector<std::string> InputControlServer::requests() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mRequests;
}

void PointerMouseServer::describe(sl::ClassDescription<PointerMouseServer>& c)
{
    c.base<PointerMouseRMI>();
    c.behaviour(sl::IS_SERVER);
}

void PointerMouseServer::pointerMouseRequest(const std::string& user, MODIFIERS flags, hx::Point position,
                                             const std::string&, const std::string&)
{
    std::lock_guard<std::mutex> hold(mLock);
    mRequests.push_back(user + " points " + std::to_string(static_cast<int>(flags)) + " " + pointText(position));
}

std::vector<std::string> PointerMouseServer::requests() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mRequests;
}

// The sharing computer ------------------------------------------------------------------------

ZozSharer::ZozSharer(const std::string& host, const ZozPeer::Builder& builder, const std::string& name)
    : mPeer(name, SmartPtr<sl::TypeRepository>(new sl::TypeRepository), host, builder),
      mRootBox(0, 0, kFrameWidth, kFrameHeight)
{
    FramedNode& node = mPeer.node();
    // The host objects are created and assigned in one run on the node's thread, the thread they
    // are later used and released on.
    node.run([&] {
        // Placed as a server's factory places a home: working as the server, not as the relay
        // that its store makes it, which would wait to reach a home of its own.
        mManager = new Store::WindowManager(hx::Empty());
        mManager->configure(cWindowManager, sl::IS_SERVER, false, 0, 0);
        node->assignObject(mManager.get());
        mContent = new Store::WindowBmpContent;
        mRoot = new Store::WindowNode;
        service::WindowProperties& p = mRoot->properties();
        p.m_windowRegion = hx::Region(mRootBox);
        p.m_showState = service::SHOW_STATE::SHOW_CONTENT;
        p.m_fillColor = BmpContentEncoder::kFillColor;
        // The desktop is added under its name together with its root before it is selected by that
        // name, and the content is set on the root last.
        received(*mManager, "onChangeResolutionEvent",
                 service::LocalWindowManagerInterface::MonitorList{mRootBox});
        received(*mManager, "OnAddDesktopEvent", std::string(cDesktop), mRoot, false,
                 BmpContentEncoder::kFillColor);
        received(*mManager, "OnSelectDesktopEvent", std::string(cDesktop));
        // The content is passed as a pointer to its base class because the stored address must
        // point at that very type.
        received(*mRoot, "OnSetContentEvent", SmartPtr<service::WindowContentRMI>(mContent));

        mInput = new InputControlServer(cInputControl);
        node->assignObject(mInput.get());
        mPointer = new PointerMouseServer;
        node->assignObject(mPointer.get());
        mClipboard = new service::ClipboardServer(cClipboard);
        node->assignObject(mClipboard.get());
    });
}

ZozSharer::~ZozSharer()
{
    // The objects are released on the node's thread. This works because mPeer is the first member
    // and so is destroyed last: its node still runs here.
    mPeer.node().run([&] {
        mClipboard.reset();
        mPointer.reset();
        mInput.reset();
        mContent.reset();
        mRoot.reset();
        mManager.reset();
    });
}

sl::Url ZozSharer::url(const std::string& name, const std::string& passphrase) const
{
    // Host and port come from the listening address; the path is the node's name and the object's,
    // "sharer/zozWndMngr" for the window manager under the default name.
    sl::Url url = mPeer.url;
    url.setScheme(sl::URL_SCHEME_ZOZ);
    url.setPath(mPeer.node()->getName() + "/" + name);
    url.setPassphrase(passphrase);
    return url;
}

void ZozSharer::show(const SyntheticFrame& frame)
{
    // Encoding happens on the calling thread and moves the encoder's state on; only the delivery
    // goes to the node's thread.
    send(mEncoder.encode(frame));
}

void ZozSharer::send(const std::vector<BandUpdate>& updates)
{
    // Updates handed in directly do not pass through mEncoder, so expectedPicture() knows nothing
    // of them.
    mPeer.node().run([&] {
        for (const BandUpdate& update : updates) {
            // The control is looked up anew for each update, so one that appears between two
            // updates has its budgets lifted before the next delivery.
            liftRelayPacing(mContent->mClientControl.get());
            deliverUpdate(*mContent, update);
        }
    });
}

ZozSharer::Picture ZozSharer::expectedPicture()
{
    hx::Bitmap shown(kFrameWidth, kFrameHeight, false);
    mEncoder.paintShown(shown);
    // resize() changes the box on the node's thread, so it is read there too. It must lie within
    // the frame, which is all that the bitmap covers.
    const hx::Rect box = mPeer.node().run([&] { return mRootBox; });
    Picture picture;
    picture.width = box.width();
    picture.height = box.height();
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            // The top byte is masked off, leaving the 0x00RRGGBB form that the comparison with a
            // viewer's picture expects.
            picture.pixels.push_back(shown.getPixel(hx::Point(x, y)) & 0xFFFFFF);
            // Integer division gives the tile that holds the pixel, so all pixels of one tile get
            // the same flag.
            const hx::Point tile(x / service::bmp_processing::kTileSide, y / service::bmp_processing::kTileSide);
            picture.inDctTile.push_back(bool(mEncoder.shown().GetTile(tile, service::bmp_processing::LAYER_DCT)));
        }
    return picture;
}

void ZozSharer::resize(int width, int height)
{
    // The box, the monitor list and the root's region change in a single run, so nothing else on
    // that thread sees them disagree. No picture is sent: the content keeps its pixels and the
    // root shows a different cut of them.
    mPeer.node().run([&] {
        mRootBox = hx::Rect(0, 0, width, height);
        received(*mManager, "onChangeResolutionEvent",
                 service::LocalWindowManagerInterface::MonitorList{mRootBox});
        received(*mRoot, "OnSetRegionEvent", hx::Region(mRootBox));
    });
}

int ZozSharer::windowManagerSubscribers()
{
    return mPeer.node().run([&] { return static_cast<int>(mManager->getNumberSubscribers()); });
}

int ZozSharer::contentViewers()
{
    return mPeer.node().run([&] {
        const SmartPtr<service::SharedClientControl>& control = mContent->mClientControl;
        return control ? control->allClients().count() : 0;
    });
}

ZozSharer::Traffic ZozSharer::traffic()
{
    return mPeer.node().run([&] {
        const SmartPtr<service::SharedClientControl>& control = mContent->mClientControl;
        // Without a client control, all three counts are reported as zero.
        return control ? Traffic{control->dataIn(), control->dataDirectOut(), control->dataTranscodedOut()} : Traffic{};
    });
}

int ZozSharer::clipboardSubscribers()
{
    return mPeer.node().run([&] { return static_cast<int>(mClipboard->getNumberSubscribers()); });
}

} // namespace test_support
