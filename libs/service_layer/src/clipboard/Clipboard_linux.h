#pragma once
// The local clipboard on this platform: every operation is empty. It neither reads nor writes
// the desktop's clipboard and never reports a change, so content that peers send to the system
// clipboard object ends here and nothing of the desktop's clipboard reaches a peer.
//
// One instance lives per process while any reference to it lives (ClipboardLCI::create).

#include "clipboard/ClipboardLCI.h"
#include "delegate/CallBack.h"

namespace service {

class Clipboard_linux : public ClipboardLCI, public hx::delegate::CallBack {
public:
    Clipboard_linux() = default;
    ~Clipboard_linux() override;

    void acquireClipboard() override {}
    void releaseClipboard() override {}
    void setClipboardData(const ClipboardContentList&) override {}
    void setClipboardRef(const ClipboardFormatList&) override {}
    bool isClipboardOwner(unsigned int) const override { return false; }
    // Leaves the output untouched.
    void getClipboardFormats(ClipboardFormatList&, unsigned int&) override {}
    // Delivers nothing: hx_NotSupportedFeature.
    hx::ErrorID getClipboardData(ClipboardRawData&, const std::string&) override;
};

} // namespace service
