#include "remote_access/IRemoteAccessEndpoint.h"

namespace service {

const std::vector<QRect>& IRemoteAccessEndpoint::monitors() const
{
    static const std::vector<QRect> noMonitors;
    return noMonitors;
}

const QRect& IRemoteAccessEndpoint::virtualScreen() const
{
    static const QRect nothingKnown;
    return nothingKnown;
}

const QRegion& IRemoteAccessEndpoint::monitorRgn() const
{
    static const QRegion noRegion;
    return noRegion;
}

} // namespace service
