#pragma once
// One request for this computer's record on the server. It finds the "Computer" record under
// the name and secret kept in the configuration or, when there is none, creates one under a
// free name; then it writes name and secret back to the configuration, stamps the record with
// the running version and hands the record to its caller.
//
// A missing name is the host name. A missing secret is drawn from the OS random source in the
// shape "~~~~~-~~~~~": the secret is the lock code of the record, so it must not be guessable.
// A name held under another secret moves on to the root with a "#" suffix of more and more
// digits, drawn from a generator seeded with the CRC-32 of the MAC address; at most ten names
// are tried, so a server that refuses every name cannot keep the request running. Every
// create starts again from the root of the configured name.
//
// The factory holds itself from createOrFindComputer until it has answered: exactly one
// callback follows, later, on the thread that made it. Once the repository shuts down neither
// callback is called. A fresh secret is kept in the configuration before its first use, the
// name only on success; a configuration that cannot store name and secret then (a full disk) is
// logged as an error, and the record is handed over all the same.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"
#include "tools/SonicRand.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {
class Computer;
class Configuration;
} // namespace application::dm

namespace application::service {

class DO_Repository;

class ComputerRecordAllocation : public hx::smart_ptr::Obj,
                                 public hx::SingleThreadPolicy,
                                 public hx::delegate::CallBack {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static constexpr int cMaxNameAttempts = 10;

    // Bound to the calling thread; shuts down with the repository.
    static SmartPtr<ComputerRecordAllocation> create(DO_Repository* objects);
    ~ComputerRecordAllocation() override;

    // Both callbacks must be set; an empty one raises boost::bad_function_call when it is due.
    void createOrFindComputer(const Found& onSuccess, const Failure& onFailure);
    // Cuts every pending answer and lets the factory go.
    void shutdown();

    // Eleven characters "~~~~~-~~~~~", each "~" drawn from the OS random source.
    static std::string createSecret();

private:
    explicit ComputerRecordAllocation(DO_Repository* objects);

    SmartPtr<dm::Configuration> configuration() const;
    SmartPtr<::service::OS_AbstractionService> osApi() const;
    // Seeded once per factory with the CRC-32 of the MAC address text (0 without one).
    hx::sonic_rand& computerSpecificRandGen();
    // A new secret, kept in the configuration before the store first sees it.
    static std::string keptFreshSecret(const SmartPtr<dm::Configuration>& config);

    void findComputer(const std::string& name, const std::string& secret);
    void retryAproveComputerName(const std::string& name, const std::string& secret, int attempt);
    void onComputerAllocated(const SmartPtr<dm::DomainObject>& found, const std::string& name,
                             const std::string& secret);
    void onFindComputerFailed(hx::ErrorID code, const std::string& name, const std::string& secret, int attempt);
    void onCreateComputerFailed(hx::ErrorID code, const std::string& name, const std::string& secret,
                                int attempt);
    void configureComputer(const SmartPtr<dm::Computer>& computer, const std::string& name,
                           const std::string& secret);
    // Logs that the configuration could not write the record's name and secret.
    void reportUnstoredIdentity(const std::string& name);
    void notifySuccess();
    // Logs the code, calls the failure callback and lets the factory go.
    void stop(hx::ErrorID code);
    // Cuts every pending answer and hands out the self reference.
    SmartPtr<ComputerRecordAllocation> release();

    Found mOnSuccess;
    Failure mOnFailure;
    SmartPtr<ComputerRecordAllocation> mSelf;
    SmartPtr<dm::Computer> mComputer;
    boost::shared_ptr<hx::sonic_rand> mRandGen;
    DO_Repository* mObjects;
};

} // namespace application::service
