#include "remote_process/PsClientService.h"

#include "log/FullLog.h"

namespace service {

namespace {

// An endpoint without transport: it keeps the address it is given and never connects, so its
// process never reports a state and the calls to it go nowhere.
class UnconnectedPsEndpoint : public PsEndpoint {
public:
    using PsEndpoint::PsEndpoint;

    void writeChannel(const std::string&) override {}
    void terminate() override {}
    void kill() override {}
    void setTextCodec(const std::string&, const Done&, const Failure&) override {}

protected:
    void open(const sl::Url&) override
    {
        hx::FullLog(hx::LogWarning) << "the control endpoint of process " << psUid()
                                    << " is not reached: this program has no process-execution agent";
    }
    void close() override {}
    bool channelIsOpen() const override { return false; }
};

} // namespace

boost::shared_ptr<PsEndpoint> PsClientService::get(const std::string& psUid)
{
    if (const boost::shared_ptr<PsEndpoint> live = mEndpoints[psUid].lock())
        return live;
    // Endpoints of gone holders leave the table as new ones are asked for.
    for (auto entry = mEndpoints.begin(); entry != mEndpoints.end();)
        entry = entry->second.expired() && entry->first != psUid ? mEndpoints.erase(entry) : std::next(entry);
    const boost::shared_ptr<PsEndpoint> made = createEndpoint(psUid);
    mEndpoints[psUid] = made;
    return made;
}

boost::shared_ptr<PsEndpoint> PsClientService::createEndpoint(const std::string& psUid)
{
    return boost::shared_ptr<PsEndpoint>(new UnconnectedPsEndpoint(psUid));
}

} // namespace service
