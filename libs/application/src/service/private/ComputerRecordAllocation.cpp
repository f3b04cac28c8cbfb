#include "service/private/ComputerRecordAllocation.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "mem/Crc.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/ThreadAffineCall.h"
#include "service/private/ComputerNameRules.h"
#include "tools/RandomPatterns.h"

namespace application::service {

namespace {

const char* const cSecretPattern = "~~~~~-~~~~~";

} // namespace

SmartPtr<ComputerRecordAllocation> ComputerRecordAllocation::create(DO_Repository* objects)
{
    return SmartPtr<ComputerRecordAllocation>(new ComputerRecordAllocation(objects));
}

ComputerRecordAllocation::ComputerRecordAllocation(DO_Repository* objects) : mObjects(objects)
{
    mObjects->shutdownEvent.connect(this, &ComputerRecordAllocation::shutdown, hx::threading::currentThreadInfo());
}

ComputerRecordAllocation::~ComputerRecordAllocation()
{
    disconnect_all();
}

std::string ComputerRecordAllocation::createSecret()
{
    return std::createUID(cSecretPattern);
}

void ComputerRecordAllocation::createOrFindComputer(const Found& onSuccess, const Failure& onFailure)
{
    mOnSuccess = onSuccess;
    mOnFailure = onFailure;
    mSelf = SmartPtr<ComputerRecordAllocation>(this);
    std::string name;
    std::string secret;
    const SmartPtr<dm::Configuration> config = configuration();
    if (config) {
        name = config->getComputerIdentity().name();
        secret = config->getComputerSecret();
    }
    if (name.empty())
        if (const auto os = osApi())
            name = os->hostName();
    if (secret.empty())
        secret = keptFreshSecret(config);
    findComputer(name, secret);
}

// The store claims a name for the lock code of its first find or create, before the record and
// its name are kept: a fresh secret is kept beside the configured identity (none on a first
// start) before that, so that a start that ends in between, or the next request of this run
// after a lost connection, uses it again and reclaims the name. A configuration that cannot
// write it keeps it for the run; the success reports a store that still cannot.
std::string ComputerRecordAllocation::keptFreshSecret(const SmartPtr<dm::Configuration>& config)
{
    const std::string secret = createSecret();
    if (config)
        config->setComputerIdentity(config->getComputerIdentity(), secret);
    return secret;
}

SmartPtr<dm::Configuration> ComputerRecordAllocation::configuration() const
{
    return mObjects->instance<dm::Configuration>();
}

SmartPtr<::service::OS_AbstractionService> ComputerRecordAllocation::osApi() const
{
    return mObjects->services()->instance<::service::OS_AbstractionService>();
}

hx::sonic_rand& ComputerRecordAllocation::computerSpecificRandGen()
{
    if (!mRandGen) {
        const auto os = osApi();
        const std::string mac = os ? os->macAddress() : std::string();
        hx::Crc32 crc;
        crc.crc32_update(mac.data(), mac.size());
        mRandGen = hx::sonic_rand::createPtrWithSeed(crc.value());
    }
    return *mRandGen;
}

void ComputerRecordAllocation::findComputer(const std::string& name, const std::string& secret)
{
    const auto allocated = threadAffineCall(this, &ComputerRecordAllocation::onComputerAllocated);
    const auto failed = threadAffineCall(this, &ComputerRecordAllocation::onFindComputerFailed);
    mObjects->findOnServer(
        dm::ComputerIdentity(name), secret,
        [allocated, name, secret](const SmartPtr<dm::DomainObject>& found) { allocated(found, name, secret); },
        [failed, name, secret](hx::ErrorID code) { failed(code, name, secret, 0); });
}

void ComputerRecordAllocation::retryAproveComputerName(const std::string& name, const std::string& secret,
                                                       int attempt)
{
    ServerDO_Repository* records = mObjects->serverObjects();
    if (!records)
        return stop(hx::sl_ObjectIsFinishing);
    const std::string candidate = ComputerNameRules::suggestName(name, attempt, computerSpecificRandGen());
    const auto allocated = threadAffineCall(this, &ComputerRecordAllocation::onComputerAllocated);
    const auto failed = threadAffineCall(this, &ComputerRecordAllocation::onCreateComputerFailed);
    // A new record does not update itself until the company's defaults ask for it.
    const boost::function<void(const SmartPtr<dm::Computer>&)> presetUpdateBehaviour =
        [](const SmartPtr<dm::Computer>& computer) { computer->set(dm::Computer::NoAutomaticUpdate); };
    records->create<dm::Computer>(
        candidate, secret, presetUpdateBehaviour,
        [allocated, candidate, secret](const SmartPtr<dm::DomainObject>& made) { allocated(made, candidate, secret); },
        [failed, name, secret, attempt](hx::ErrorID code) { failed(code, name, secret, attempt); });
}

void ComputerRecordAllocation::onComputerAllocated(const SmartPtr<dm::DomainObject>& found, const std::string& name,
                                                   const std::string& secret)
{
    const SmartPtr<dm::Computer> computer(dynamic_cast<dm::Computer*>(found.get()));
    if (!computer)
        return stop(hx::sl_WrongType);
    configureComputer(computer, name, secret);
}

void ComputerRecordAllocation::onFindComputerFailed(hx::ErrorID code, const std::string& name,
                                                    const std::string& secret, int attempt)
{
    // No such computer, however the store says so: an empty record (sl_UnknownType), the
    // peers' hx_DoesNotExists, or a store that answers the subscription of a key it does not
    // hold with dl_KeyRemoved.
    if (ServerDO_Repository::answersMissing(code))
        return retryAproveComputerName(name, secret, attempt);
    if (code == hx::dl_WrongLockCode)
        return retryAproveComputerName(name, secret, attempt + 1);
    stop(code);
}

void ComputerRecordAllocation::onCreateComputerFailed(hx::ErrorID code, const std::string& name,
                                                      const std::string& secret, int attempt)
{
    if (code == hx::dl_WrongLockCode && attempt + 1 < cMaxNameAttempts)
        return retryAproveComputerName(name, secret, attempt + 1);
    stop(code);
}

void ComputerRecordAllocation::configureComputer(const SmartPtr<dm::Computer>& computer, const std::string& name,
                                                 const std::string& secret)
{
    mComputer = computer;
    if (const SmartPtr<dm::Configuration> config = configuration())
        if (!config->setComputerIdentity(dm::ComputerIdentity(name), secret))
            reportUnstoredIdentity(name);
    computer->currentVersion(mObjects->instanceOfProductVersion()->fullVersion().asString());
    notifySuccess();
}

// The record is this computer's for this run all the same: the configuration holds name and
// secret and writes them at its next sync that can, but a start before that finds neither and
// makes another record.
void ComputerRecordAllocation::reportUnstoredIdentity(const std::string& name)
{
    hx::FullLog(hx::LogError).site("libs/application/src/service/private/ComputerFactory", __LINE__)
        << "the computer's name " << name << " and its secret could not be stored (" << hx::hx_CouldNotWriteFile
        << "): kept for this run and stored at the settings' next sync that can write them";
}

void ComputerRecordAllocation::notifySuccess()
{
    const Found success = mOnSuccess;
    const SmartPtr<dm::DomainObject> computer(mComputer.get());
    const SmartPtr<ComputerRecordAllocation> keep = release();
    success(computer);
}

void ComputerRecordAllocation::stop(hx::ErrorID code)
{
    hx::FullLog(hx::LogError).site("libs/application/src/service/private/ComputerFactory", __LINE__)
        << "stop retryAproveComputerName due to: " << code;
    const Failure failure = mOnFailure;
    const SmartPtr<ComputerRecordAllocation> keep = release();
    failure(code);
}

void ComputerRecordAllocation::shutdown()
{
    const SmartPtr<ComputerRecordAllocation> keep = release();
}

SmartPtr<ComputerRecordAllocation> ComputerRecordAllocation::release()
{
    disconnect_all();
    mOnSuccess.clear();
    mOnFailure.clear();
    return std::move(mSelf);
}

} // namespace application::service
