#include "remote_access/IRemoteAccessEndpoint.h"

namespace service {

const QRect& IRemoteAccessEndpoint::virtualScreen() const
{
    static const QRect nothingKnown;
    return nothingKnown;
}

const QRegion& IRemoteAccessEndpoint::monitorRgn() const
{
    static const QRegion noMonitors;
    return noMonitors;
}

} // namespace service
