#pragma once
// What the client template needs of the user interface it starts: something it creates in its
// run phase, starts, and deletes in its exit phase. The executable installs the factory that
// makes its window; without one a process runs without user interface. Main thread.

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>

namespace hx {
class commandLineInterface;
}
namespace service {
class ProcessRightToLifeObserver;
}
namespace application::service {
class DO_Repository;
}

namespace application::controller {

class IApplet {
public:
    virtual ~IApplet() = default;
    virtual void start() = 0;
};

using AppletFactory = std::function<std::unique_ptr<IApplet>(
    application::service::DO_Repository* objects, const boost::shared_ptr<::service::ProcessRightToLifeObserver>& guard,
    hx::commandLineInterface& commandLine)>;

} // namespace application::controller
