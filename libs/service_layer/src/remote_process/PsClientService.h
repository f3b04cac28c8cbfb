#pragma once
// The service that hands out the client ends of attached processes' control endpoints, one per
// process uid: the live endpoint of the uid while any holder keeps it, else a new, unconnected
// one that it remembers weakly. Looked up as "PsClientService" on the main thread, which owns
// the endpoints. Its endpoints connect over loopback TCP or through the server connection and
// subscribe under the name of this program's RPC service; a subclass may make others.

#include "remote_process/PsEndpoint.h"
#include "service/Service.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>

namespace service {

class PsClientService : public Service {
public:
    static constexpr const char* cTypeName = "PsClientService";

    boost::shared_ptr<PsEndpoint> get(const std::string& psUid);
    // The same endpoint, pointed at the address (nothing changes when it already has it).
    boost::shared_ptr<PsEndpoint> get(const std::string& psUid, const sl::Url& url);

protected:
    virtual boost::shared_ptr<PsEndpoint> createEndpoint(const std::string& psUid);

private:
    std::map<std::string, boost::weak_ptr<PsEndpoint>> mEndpoints;
};

} // namespace service
