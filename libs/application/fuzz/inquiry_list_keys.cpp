// A company's support-case list and archive as other clients may have written them, fed to the
// support-case list read model's synchronisation. The input is lines "key=value": the list's
// keys up to a line "--", the archive's after it ("{TILDE}" keys, the same case under two
// keys, the number counter, records of other types, values that are no archive entries).
// Whatever they hold, the differences and the merged identities come ascending and each once,
// every case the records name is requested once, and every request is answered (here by the
// isolated repository's refusal), so the next synchronisation asks again.
#include "domainmodel/InquiriesArchive.h"
#include "domainmodel/InquiriesImpl.h"
#include "domainmodel/InquiriesRdModelProjection.h"
#include "domainmodel/InquiryRdModelProjection.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

using application::dm::Identity;
using application::dm::InquiriesArchive;
using application::dm::InquiriesImpl;
using application::dm::InquiriesRdModelProjection;
using application::dm::InquiryIdentity;
using application::dm::ServerDO;
using Identities = InquiriesRdModelProjection::Identities;

namespace {

// The process's main thread as a call-queue thread, so that posted answers can run.
hx::threading::ThreadObj& mainThread()
{
    static hx::threading::ThreadObj* const thread = [] {
        auto* adopted = new hx::threading::ThreadObj("fuzz", false, true);
        adopted->AssignCurrentThread();
        return adopted;
    }();
    return *thread;
}

void runQueued()
{
    while (!mainThread().hasEmptyQueue())
        mainThread().WaitEx(0);
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

bool ascendingOnce(const Identities& identities)
{
    return std::adjacent_find(identities.begin(), identities.end(),
                              [](const Identity& a, const Identity& b) { return !(a < b); }) == identities.end();
}

std::set<Identity> asSet(const Identities& identities)
{
    return std::set<Identity>(identities.begin(), identities.end());
}

std::set<Identity> keysOf(const InquiriesRdModelProjection::Models& models)
{
    std::set<Identity> keys;
    for (const auto& entry : models)
        keys.insert(entry.first);
    return keys;
}

void readRecords(const std::string& text, ServerDO::Values* list, ServerDO::Values* archive)
{
    std::istringstream lines(text);
    ServerDO::Values* into = list;
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            into = archive;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            (*into)[line] = line;
        else
            (*into)[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mainThread();
    ServerDO::Values listValues, archiveValues;
    readRecords(std::string(reinterpret_cast<const char*>(data), size), &listValues, &archiveValues);

    auto* services = new service::ServiceRepository;
    auto* objects = application::service::DO_Repository::createIsolated_Repository(services);
    objects->localRepository().creator().registerType<InquiriesRdModelProjection>();
    SmartPtr<InquiriesImpl> list(new InquiriesImpl);
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    list->combine(listValues, "1.0");
    archive->combine(archiveValues, "1.0");
    {
        const SmartPtr<InquiriesRdModelProjection> projection = objects->createInquiriesRdModelProjection(list, archive);
        require(static_cast<bool>(projection));
        const Identities listed = projection->getActiveInquiriesToAdd();
        const Identities archived = projection->getArchivedInquiriesToAdd();
        require(ascendingOnce(listed) && asSet(listed) == asSet(list->inquiryTreatments()));
        require(ascendingOnce(archived) && asSet(archived) == asSet(archive->inquiryIdentities()));
        require(projection->getActiveInquiriesToRemove().empty() && projection->getArchivedInquiriesToRemove().empty());
        const Identities all = projection->getAllInquiryIdentities();
        std::set<Identity> both = asSet(listed);
        both.insert(archived.begin(), archived.end());
        require(ascendingOnce(all) && asSet(all) == both);

        projection->onInquiriesChange();
        require(keysOf(projection->activeModelsInCreation()) == asSet(listed));
        // Only the entries that read are requested.
        for (const auto& entry : projection->archivedModelsInCreation())
            require(asSet(archived).count(entry.first) == 1);
        runQueued();
        require(projection->activeModelsInCreation().empty() && projection->archivedModelsInCreation().empty());
        require(projection->activeModels().empty() && projection->archivedModels().empty());

        projection->onInquiriesChange();
        require(keysOf(projection->activeModelsInCreation()) == asSet(listed));
        if (!all.empty())
            projection->findOrCreateActiveInquiry(InquiryIdentity(all.front()), {}, {});
        require(projection->inquiryModels().empty() && projection->numOfInquiriesWithSession() == 0);
        projection->onShutdownBegin();
    }
    runQueued();
    delete objects;
    delete services;
    return 0;
}
