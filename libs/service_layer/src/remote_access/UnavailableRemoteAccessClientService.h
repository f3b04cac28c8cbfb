#pragma once
// The remote-access client service of this program until its viewer exists: its endpoints
// connect and record nothing and say so once each in the log (a warning), so that a presented
// screen is never reported as shown nor a recording as running. Registered by the
// domain-model builder; main thread only.

#include "remote_access/RemoteAccessClientService.h"

namespace service {

class UnavailableRemoteAccessClientService : public RemoteAccessClientService {
public:
    boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;
};

} // namespace service
