#pragma once
// What a remote-screen viewer knows of one clipboard object: the latest content that belongs
// to that object's own side (formats, content id, owner reference) and the content id at the
// view's last snapshot. Content the other side put there by reference does not count as a
// change, so offering one side's clipboard to the other never makes the receiving clipboard
// look changed, and the same content cannot bounce back and forth.
//
// Threads: changes arrive where the clipboard object handles its events, under its lock; the
// snapshot, the change test and the offer run on the viewer's owner thread. The fields take
// no lock of their own.

#include "clipboard/ClipboardRMI.h"

#include <cstdint>

namespace service::zoz {

class ClipboardState : public ClipboardRMI::IClipboardEvent {
public:
    // The content id while no content is known; no transaction id ever takes it.
    static constexpr uint32_t cNoContent = 0xFFFFFFFF;

    // Registers with the object's receivers at once.
    explicit ClipboardState(const SmartPtr<ClipboardRMI>& clipboard);
    ~ClipboardState() override;
    ClipboardState(const ClipboardState&) = delete;
    ClipboardState& operator=(const ClipboardState&) = delete;

    void makeSnapshot() { mSnapshotId = mContentId; }
    bool hasClipboardChanged() const { return mSnapshotId != mContentId; }
    // Has the own clipboard object take the other state's content by reference.
    void setClipboardRef(const ClipboardState& other);
    void set(const ClipboardRMI::Formats& formats, uint32_t contentId, const ClipboardRMI::OwnerRef& owner);
    // Back to no known content.
    void reset();
    // Ends the object's subscription to its home, as the user's own doing.
    void disconnect();
    void disconnectAndReset();
    bool isConnected() const;
    // Leaves the object's receivers and lets the object go.
    void clear();

    void onChangedContentEvent(const ClipboardRMI::Formats& formats, unsigned int contentId,
                               const ClipboardRMI::OwnerRef& owner) override;

    const SmartPtr<ClipboardRMI>& clipboardObject() const { return mClipboardObject; }
    uint32_t contentId() const { return mContentId; }
    const ClipboardRMI::Formats& contentFormats() const { return mContentFormats; }
    const ClipboardRMI::OwnerRef& contentRef() const { return mContentRef; }

private:
    // Whether the content belongs to the object's own side.
    bool countsAsOwnContent(const ClipboardRMI::OwnerRef& owner) const;

    SmartPtr<ClipboardRMI> mClipboardObject;
    uint32_t mContentId = cNoContent;
    uint32_t mSnapshotId = cNoContent;
    ClipboardRMI::Formats mContentFormats;
    ClipboardRMI::OwnerRef mContentRef;
};

} // namespace service::zoz
