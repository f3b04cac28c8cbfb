#pragma once
// The clipboard object of a computer, as far as the remote-screen viewer needs it: its events
// reach the receivers registered with it, and it can be told to take another clipboard's
// content by reference. Clipboards are exchanged by reference: a content is its format list,
// its content id and a weak reference to the object that owns it; the data moves only when
// somebody pastes.
//
// The clipboard exchange between computers is not built yet: asked to take content by
// reference, this object logs "not available" and exchanges nothing.
//
// Threads: the receiver set is guarded by the object's reader/writer lock; an event reaches
// the receivers under that lock, held for writing, in pointer order, over a copy of the set,
// so that a receiver may leave the set or call back into the object during its call.

#include "presentation/IExternizable.h"
#include "presentation/WeakReferenceData.h"

#include <list>
#include <set>
#include <string>

namespace service {

class ClipboardRMI : public sl::IExternizable {
    SL_REFLECTED_CLASS(ClipboardRMI, "service::ClipboardRMI")
public:
    using Formats = std::list<std::string>;
    using OwnerRef = SmartPtr<sl::presentation::WeakReferenceData>;

    // The instance name of a computer's own clipboard object.
    static constexpr const char* cSystemClipboardName = "SystemClipboard";

    // A receiver of the object's events. The set holds plain pointers: a receiver leaves it
    // before it dies.
    class IClipboardEvent : public virtual hx::smart_ptr::Obj {
    public:
        // The clipboard's content changed: its formats, its content id and its owner.
        virtual void onChangedContentEvent(const Formats& formats, unsigned int contentId, const OwnerRef& owner) {}
    };

    ClipboardRMI() = default;
    explicit ClipboardRMI(const hx::Empty& empty) : IExternizable(empty) {}
    explicit ClipboardRMI(const std::string& path) : IExternizable(path) {}

    static void describe(sl::ClassDescription<ClipboardRMI>& c);

    // Adding a receiver twice or removing one that is not there changes nothing.
    void subscribeClipboardEvents(IClipboardEvent* receiver);
    void unsubscribeClipboardEvents(IClipboardEvent* receiver);

    // Hands the change to every registered receiver.
    virtual void onChangedContentEvent(const Formats& formats, unsigned int contentId, const OwnerRef& owner);

    // Asks the object's home to take the owner's content of these formats by reference;
    // answers the transaction id of the request.
    virtual unsigned int setClipboardRef(const Formats& formats, unsigned int contentId, const OwnerRef& owner);

private:
    std::set<IClipboardEvent*> mReceivers;
};

} // namespace service
