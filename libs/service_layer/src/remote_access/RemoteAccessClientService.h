#pragma once
// The service that makes the viewer endpoints of remote access, one new endpoint per request,
// never empty. Looked up as "RemoteAccessClientService" on the main thread, which owns the
// endpoints it hands out.

#include "remote_access/IRemoteAccessEndpoint.h"
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace service {

class RemoteAccessClientService : public Service {
public:
    static constexpr const char* cTypeName = "RemoteAccessClientService";

    virtual boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

} // namespace service
