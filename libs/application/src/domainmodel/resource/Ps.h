#pragma once
// One attached process running on a computer or on a supporter's side, as this process
// controls it: it pairs the resources through which the process was started or found with the
// client end of the process's control endpoint, keeps that endpoint connected to the address
// the resources publish for the process uid, and passes every change of the endpoint on to its
// own observers. Named "Ps~" + uid; the endpoint is shared with every other object of the uid.
//
// Made only by the static operations, which answer later on the thread of the component that
// delivers (the main thread); the object belongs to that thread and lives as long as a
// SmartPtr holds it (the repository does not cache it). The far process is not affected when
// it goes.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "remote_process/PsEndpoint.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class CurrentResource;
class Supporter;

class Ps : public hx::delegate::CallBack, public DomainObjectTraits<2> {
public:
    using Success = boost::function<void(const SmartPtr<Ps>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Done = ::service::PsEndpoint::Done;

    Ps();
    ~Ps() override;

    static std::string type() { return "Ps"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Follows a process that already runs on the computer.
    static void attach(service::DO_Repository* repository, const ComputerIdentity& computer, const std::string& psUid,
                       const Success& success, const Failure& failure);
    // Starts a process on the computer, or on the supporter's side.
    static void runAsAttached(service::DO_Repository* repository, const ComputerIdentity& computer,
                              const ExecutableOptionsEx& options, const AttachOptions& attachOptions,
                              const Success& success, const Failure& failure);
    static void runAsAttached(service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                              const ExecutableOptionsEx& options, const AttachOptions& attachOptions,
                              const Success& success, const Failure& failure);
    static void executeAndDeliverPs(const SmartPtr<CurrentResource>& resources, service::DO_Repository* repository,
                                    const ExecutableOptionsEx& options, const AttachOptions& attachOptions,
                                    const Success& success, const Failure& failure);
    static void createAndDeliverPs(const SmartPtr<CurrentResource>& resources, service::DO_Repository* repository,
                                   const std::string& psUid, const Success& success);
    // Builds the object; an empty success leaves it without holder, so it goes at once.
    static void deliverPs(const std::string& psUid, service::DO_Repository* repository,
                          const SmartPtr<CurrentResource>& resources, const Success& success);

    // Forwarded to the endpoint; without its connection the calls do nothing.
    void writeChannel(const std::string& text) { mEndpoint->writeChannel(text); }
    void terminate() { mEndpoint->terminate(); }
    void kill() { mEndpoint->kill(); }
    void setTextCodec(const std::string& codecName, const Done& success, const Failure& failure)
    {
        mEndpoint->setTextCodec(codecName, success, failure);
    }
    hx::ErrorID error() const { return mEndpoint->error(); }
    QProcess::ProcessState state() const { return mEndpoint->state(); }
    QProcess::ExitStatus exitStatus() const { return mEndpoint->exitStatus(); }
    int32_t exitCode() const { return mEndpoint->exitCode(); }
    uint32_t first() const { return mEndpoint->first(); }
    uint32_t last() const { return mEndpoint->last(); }
    ::service::Output get(uint32_t from, uint32_t to) const { return mEndpoint->get(from, to); }
    bool isConnected() const { return mEndpoint->isConnected(); }
    bool remoteStateIsInitialized() const { return mEndpoint->remoteStateIsInitialized(); }

    // Hands the endpoint the address the resources hold for its uid, or an empty one.
    void updateEndpointUrl();

    void set(const SmartPtr<CurrentResource>& resource) { mResource = resource; }
    void set(const boost::shared_ptr<::service::PsEndpoint>& endpoint) { mEndpoint = endpoint; }
    const SmartPtr<CurrentResource>& resource() const { return mResource; }
    const boost::shared_ptr<::service::PsEndpoint>& endpoint() const { return mEndpoint; }

private:
    SmartPtr<CurrentResource> mResource;
    boost::shared_ptr<::service::PsEndpoint> mEndpoint;
};

} // namespace application::dm
