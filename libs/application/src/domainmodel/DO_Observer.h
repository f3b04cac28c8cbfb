#pragma once
// Watches one domain object until a condition of the caller's holds. Every emitted change
// announcement of the object runs the callback with a done flag preset to true, on the thread
// that emits it; a callback that leaves the flag true ends the watch, one that clears it keeps
// watching. The observer holds itself while it watches, so a caller may make it and forget it.
// A watch that never ends is let go when the repository of the observed object shuts down,
// so an observer does not outlive the objects it was made for.

#include "delegate/CallBack.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {

class DomainObject;

class DO_Observer : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    using Callback = boost::function<void(bool* done)>;

    // The first evaluation follows on a later turn of the constructing thread (the object's
    // announcement is queued there), never inside the constructor.
    DO_Observer(const SmartPtr<DomainObject>& observed, const Callback& callback);
    ~DO_Observer() override;

    // One evaluation; an empty callback raises boost::bad_function_call.
    void onObjChanged();

private:
    void onRepositoryShutdown();

    Callback mCallback;
    SmartPtr<DO_Observer> mSelf;
};

} // namespace application::dm
