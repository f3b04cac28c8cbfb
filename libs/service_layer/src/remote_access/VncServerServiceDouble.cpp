#include "remote_access/VncServerServiceDouble.h"

#include "log/FullLog.h"

namespace service {

void VncServerServiceDouble::onCreationDone()
{
    VncServerService::onCreationDone();
    hx::FullLog(hx::LogWarning) << "no VNC server program in this program: screen sharing is not offered";
}

void VncServerServiceDouble::announce(const sl::Url& local, const sl::Url& server)
{
    mLocal = local;
    mServer = server;
    notifyChange();
}

} // namespace service
