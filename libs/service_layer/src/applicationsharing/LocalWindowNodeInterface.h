#pragma once
// The abstract base of every window node class: a remotable object with the local operations
// a capturing side would serve (showing, hiding and filtering the captured window, its
// information records). No class of this system captures windows, so only the diagnostic
// print is implemented by a node; the rest keep the defaults here in every layer and store.

#include "presentation/IExternizable.h"
#include "smart_ptr/SmartPtr.h"

#include <iosfwd>

namespace hx {
struct ColorFilter;
}

namespace service {

class TopLevelWindowInfo;
class WindowContentRMI;

class LocalWindowNodeInterface : public sl::IExternizable {
public:
    // The capturing side's record of a window; no class of this system provides one.
    struct WindowInfo;

    ~LocalWindowNodeInterface() override;

    // A node is never equal to a content: false.
    virtual bool equals(const WindowContentRMI& content) const;
    // Null.
    virtual const WindowInfo* CapGetWindowInfoPtr() const;
    // Empty.
    virtual SmartPtr<TopLevelWindowInfo> GetTopLevelWindowInfo() const;
    // The capturing hooks do nothing.
    virtual void _CapShowShape();
    virtual void _CapShowContent(bool show);
    virtual void _CapHide();
    virtual void _CapSetColorFilter(const hx::ColorFilter& filter, unsigned int flags);
    // The diagnostic print of the node's subtree.
    virtual std::ostream& operator<<(std::ostream& os) const = 0;
};

inline std::ostream& operator<<(std::ostream& os, const LocalWindowNodeInterface& node)
{
    return node.operator<<(os);
}

} // namespace service
