#pragma once
// The service that hands out the client ends of attached processes' control endpoints, one per
// process uid: the live endpoint of the uid while any holder keeps it, else a new, unconnected
// one that it remembers weakly. Looked up as "PsClientService" on the main thread, which owns
// the endpoints.
//
// The endpoints it makes here never connect: the process-execution agent and its control
// endpoint are not part of this program yet. A subclass makes endpoints with a transport.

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

protected:
    virtual boost::shared_ptr<PsEndpoint> createEndpoint(const std::string& psUid);

private:
    std::map<std::string, boost::weak_ptr<PsEndpoint>> mEndpoints;
};

} // namespace service
