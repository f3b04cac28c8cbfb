#pragma once
// A callable that calls a member of a receiver on the thread that makes it (called there, it
// runs at once; called elsewhere, it is posted there) and only while the receiver keeps its
// connections: once the receiver has cut them (CallBack::disconnect_all) it does nothing.
// Store and repository answers reach their observers through such calls.

#include "delegate/Signals.h"
#include "threading/Posting.h"

#include <boost/function.hpp>

namespace application::service {

template <class T, class X, class... A>
boost::function<void(A...)> threadAffineCall(T* receiver, void (X::*member)(A...))
{
    hx::delegate::signal<void(A...)> call;
    call.connect(receiver, member, hx::threading::currentThreadInfo());
    return call;
}

} // namespace application::service
