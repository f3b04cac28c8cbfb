#include "transport/detection/Routes2Server.h"

#include <algorithm>

namespace sl {

const Route* Routes2Server::firstUsableRoute() const
{
    auto it = std::find_if(mRoutes.begin(), mRoutes.end(),
                           [](const Route& route) { return route.mLastError == hx::NoError; });
    return it == mRoutes.end() ? nullptr : &*it;
}

} // namespace sl
