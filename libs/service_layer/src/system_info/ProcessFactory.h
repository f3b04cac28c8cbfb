#pragma once
// What the system-information services are given to start child processes with.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace hx::threading {
class ProcessLCI;
}

namespace service {

using ProcessFactory = boost::function<boost::shared_ptr<hx::threading::ProcessLCI>()>;

} // namespace service
