#pragma once
// An asio socket, acceptor or timer made on an io service without letting asio throw. The first
// one a service gets also makes the descriptors its loop waits with (an epoll set and a wake-up
// event), and asio throws when those cannot be had: a process out of descriptors would lose the
// call that made it (the exception ends the thread's process, or the network thread's loop drops
// the handler) instead of telling its caller.

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <memory>

namespace sl {

// The object, or none with the error that kept it from being made.
template <class IoObject, class Service>
std::unique_ptr<IoObject> makeOnLoop(Service& service, boost::system::error_code& error)
{
    try {
        return std::make_unique<IoObject>(service);
    } catch (const boost::system::system_error& failure) {
        error = failure.code();
        return nullptr;
    }
}

} // namespace sl
