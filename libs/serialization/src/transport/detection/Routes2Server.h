#pragma once
// The result of a route detection: the routes in the order the detection produced them. A plain
// value; the connection settings manager keeps and reads it on its own thread.

#include "transport/detection/Route.h"

#include <vector>

namespace sl {

class Routes2Server {
public:
    // The first route whose last error is 0; null when every route failed or there is none.
    const Route* firstUsableRoute() const;

    std::vector<Route> mRoutes;
};

} // namespace sl
