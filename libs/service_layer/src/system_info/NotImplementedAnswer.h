#pragma once
// The answer of a request this platform does not provide: melko_NotImplemented, queued on the
// service's own thread so that it never arrives inside the request call.

#include "ErrorID.h"

#include <boost/function.hpp>

namespace service {

class Service;

void postNotImplemented(const Service& service, const boost::function<void(hx::ErrorID)>& failure);

} // namespace service
