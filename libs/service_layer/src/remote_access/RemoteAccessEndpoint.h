#pragma once
// One viewer connection to a presented screen: the shared screen with its remote control, the
// system clipboard and the pointer of the presenting session, each reached by its URL. The
// implementation is chosen by the URL's scheme; a call with the URL already connected leaves
// that connection in place. It also records what it shows into a file, on request. Made by the
// remote-access client service and held by the remote-access object, its viewer window and the
// session's recorder, on the main thread; it announces changes of its recording through its
// change signal.

#include "delegate/Observable.h"
#include "transport/Url.h"

#include <cstdint>
#include <string>

namespace service {

class RemoteAccessEndpoint : public hx::delegate::Observable {
public:
    virtual void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) = 0;
    virtual void connectClipboard(const sl::Url& clipboard) = 0;
    virtual void connectPointerMouse(const sl::Url& pointerMouse) = 0;
    // Ends every connection of the endpoint; nothing else.
    virtual void disconnectAll() = 0;

    // Whether what the endpoint shows can be recorded, and whether a recording runs.
    virtual bool isRecordable() const = 0;
    virtual bool isRecording() const = 0;
    // Records into the file at the first path; the recording refers to the player file at the
    // second. Both paths are canonical.
    virtual void startRecording(const std::string& recordingFile, const std::string& playerFile) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual uint32_t getRecordingDurationMs() const = 0;
    virtual uint32_t getRecordingSizeBytes() const = 0;
};

} // namespace service
