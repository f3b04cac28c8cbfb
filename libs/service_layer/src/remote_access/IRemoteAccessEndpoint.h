#pragma once
// One viewer connection to a presented screen: the shared screen with its remote control, the
// system clipboard and the pointer of the presenting session, each reached by its URL. The
// implementation is chosen by the URL's scheme; a call with the URL already connected leaves
// that connection in place. It also records what it shows into a file, on request. Made by the
// remote-access client service and held by the remote-access object, its viewer window and the
// session's recorder, on the main thread; it announces changes of its recording through its
// change signal.
//
// What a remote-desktop view shows and sends: the remote screen as one image with its monitor
// layout, the user's mouse and keys (as control or as a mere pointer), held input released on
// request, and the clipboards exchanged on the view's focus changes. Each of these has a harmless
// default (no screen, no image, input dropped, clipboards unchanged), so an endpoint that shows
// nothing overrides none of them. The view calls them on the main thread; the geometry, surface
// and mouse signals may be emitted on the endpoint's own threads.

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/Signals.h"
#include "policies/CallPolicy.h"
#include "remote_access/RemoteControlActions.h"
#include "transport/Url.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace service {

// The services of an endpoint that a view may use, as a bit set of ServiceBit values.
using ServiceSelector = uint32_t;
enum ServiceBit : ServiceSelector {
    cFileTransferService = 0x01,
    cClipboardService = 0x02,
    cRemoteControlService = 0x04,
    cScreenViewService = 0x08,
    cRecordingService = 0x10,
    cPointerMouseService = 0x20,
};

class IRemoteAccessEndpoint : public hx::delegate::Observable, public hx::SingleThreadPolicy {
public:
    using GeometryChangedSignal = hx::delegate::signal0<void>;
    // A changed rectangle of the image, pixel (0, 0) at the virtual screen's top-left corner.
    using SurfaceChangedSignal = hx::delegate::signal1<const QRect&, void>;
    using ConnectionStatusChangedSignal = hx::delegate::signal0<void>;
    // Every position and shape of the remote pointer.
    using MouseEventSignal = hx::delegate::signal1<const remote_control::MouseAction&, void>;

    // The remote monitors in remote desktop coordinates; empty while nothing is known.
    virtual const std::vector<QRect>& monitors() const;
    // The rectangle enclosing all remote monitors; null while nothing is known.
    virtual const QRect& virtualScreen() const;
    // The union of the remote monitors.
    virtual const QRegion& monitorRgn() const;
    // The whole virtual screen, its pixel (0, 0) at the virtual screen's top-left corner; null
    // while there is none. Fetched anew for every paint: an endpoint may replace the picture.
    virtual boost::shared_ptr<QImage> image() const { return {}; }

    virtual void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) = 0;
    virtual void connectClipboard(const sl::Url& clipboard) = 0;
    virtual void connectPointerMouse(const sl::Url& pointerMouse) = 0;
    // Ends every connection of the endpoint; it stays usable for a later connect. An endpoint
    // may also forget the picture and the monitors it showed, rather than keep them until the
    // next connection's arrive.
    virtual void disconnectAll() = 0;

    // The signal reporting the remote pointer; an endpoint whose pointer reports come from
    // elsewhere answers that signal.
    virtual MouseEventSignal& getMouseEvent() { return mouseEventSignal; }

    virtual void controlKeyboard(const remote_control::KeyboardAction&) {}
    virtual void controlMouse(const remote_control::MouseAction&) {}
    // Shows the user's pointer on the remote screen without control.
    virtual void pointerMouse(const remote_control::MouseAction&) {}
    // Ends whatever input this side holds pressed on the remote side.
    virtual void flushState() {}

    // Whether what the endpoint shows can be recorded, whether a recording runs and whether it
    // is paused.
    virtual bool isRecordable() const = 0;
    virtual bool isRecording() const = 0;
    virtual bool isPause() const = 0;
    // Records into the file at the first path; the recording refers to the player file at the
    // second. Both paths are canonical.
    virtual void startRecording(const std::string& recordingFile, const std::string& playerFile) = 0;
    // What the last start answered: NoError when the recording began, else the error that kept
    // it from beginning, with nothing recording. Known once startRecording returns.
    virtual hx::ErrorID recordingStartError() const { return hx::NoError; }
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual uint32_t getRecordingDurationMs() const = 0;
    virtual uint32_t getRecordingSizeBytes() const = 0;

    // Remember the clipboard's change state; the "has changed" questions compare against it.
    virtual void snapshotLocalClipboard() {}
    virtual void snapshotRemoteClipboard() {}
    virtual bool hasLocalClipboardChanged() { return false; }
    virtual bool hasRemoteClipboardChanged() { return false; }
    virtual void offerLocalClipboardRemote() {}
    virtual void offerRemoteClipboardLocal() {}

    // A hook for an endpoint that paints the pointer itself; none does so far, and nothing calls it.
    virtual void OnPaintMouse(const remote_control::MouseAction&) {}

    GeometryChangedSignal geometryChangedSignal;
    SurfaceChangedSignal surfaceChangedSignal;
    // The connection behind the endpoint changed; emitted by an endpoint that switches between
    // others when its choice changes.
    ConnectionStatusChangedSignal connectionStatusChangedSignal;
    MouseEventSignal mouseEventSignal;
};

} // namespace service
