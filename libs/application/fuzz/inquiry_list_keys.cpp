// A company's support-case list and archive as other clients may have written them, fed to the
// support-case list read model's synchronisation. The input is lines "key=value" in up to four
// sections parted by lines "--": the list's keys, the archive's, then the changes another
// client makes to the list and the archive afterwards, where a line without "=" erases its key
// ("{TILDE}" keys, the same case under two keys, the number counter, records of other types,
// values that are no archive entries). The list changes key by key, the archive as a merge
// from the server, so both ways a record follows its changes are taken. Whatever the records
// hold, the differences and the merged identities come ascending and each once; every request
// the isolated repository refuses is asked again at the next synchronisation; and once the
// requests are answered (here, with models of the cases asked for) the models match the
// records exactly, after the changes as before them.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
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
#include <vector>

using application::dm::Identity;
using application::dm::InquiriesArchive;
using application::dm::InquiriesImpl;
using application::dm::InquiriesRdModelProjection;
using application::dm::InquiryArchived;
using application::dm::InquiryRdModelProjection;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionArchive;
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

// A read model that names the case it was asked for and answers nothing else.
class NamedModel : public InquiryRdModelProjectionArchive {
public:
    explicit NamedModel(const std::string& identity) : mIdentity(identity) {}
    std::string identity() const override { return mIdentity; }

private:
    std::string mIdentity;
};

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

// The sections of the input; a line without "=" stands for itself as key and value in the
// records, and for an erased key among the changes.
struct Input {
    ServerDO::Values list, archive, listChanges, archiveChanges;
};

Input readInput(const std::string& text)
{
    Input input;
    std::vector<ServerDO::Values*> sections{&input.list, &input.archive, &input.listChanges, &input.archiveChanges};
    size_t section = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            section = std::min(section + 1, sections.size() - 1);
            continue;
        }
        const size_t equals = line.find('=');
        const bool change = section >= 2;
        if (equals != std::string::npos)
            (*sections[section])[line.substr(0, equals)] = line.substr(equals + 1);
        else
            (*sections[section])[line] = change ? std::string("\x01erase") : line;
    }
    return input;
}

bool erases(const std::string& value)
{
    return value == "\x01erase";
}

// The differences between records and maps, and the merged identities, as the records stand.
void requireOrderedDifferences(const InquiriesRdModelProjection& projection, const InquiriesImpl& list,
                               const InquiriesArchive& archive)
{
    const Identities all = projection.getAllInquiryIdentities();
    std::set<Identity> both = asSet(list.inquiryTreatments());
    const Identities archived = archive.inquiryIdentities();
    both.insert(archived.begin(), archived.end());
    require(ascendingOnce(all) && asSet(all) == both);
    for (const Identities& difference :
         {projection.getActiveInquiriesToAdd(), projection.getActiveInquiriesToRemove(),
          projection.getArchivedInquiriesToAdd(), projection.getArchivedInquiriesToRemove()})
        require(ascendingOnce(difference));
}

// Every listed case has its live model and no other has one; every archive entry that reads
// as the case its key names has its archived model.
void requireModelsMatch(const InquiriesRdModelProjection& projection, const InquiriesImpl& list,
                        const InquiriesArchive& archive)
{
    require(projection.activeModelsInCreation().empty() && projection.archivedModelsInCreation().empty());
    require(keysOf(projection.activeModels()) == asSet(list.inquiryTreatments()));
    require(projection.getActiveInquiriesToAdd().empty() && projection.getActiveInquiriesToRemove().empty());
    for (const Identity& identity : archive.inquiryIdentities()) {
        const SmartPtr<InquiryArchived> entry = archive.archivedInquiry(InquiryIdentity(identity));
        if (entry && entry->inquiryIdentity() == identity)
            require(projection.archivedModels().count(InquiryIdentity(identity)) == 1);
    }
}

// The synchronisations the records' changes bring, whose requests the isolated repository
// refuses; then one more, which asks again for every listed case still without a live model,
// and whose requests are answered here with models of the cases asked for.
void synchroniseAndAnswer(InquiriesRdModelProjection& projection, const InquiriesImpl& list)
{
    runQueued();
    projection.onInquiriesChange();
    std::set<Identity> unserved = asSet(list.inquiryTreatments());
    for (const auto& entry : projection.activeModels())
        unserved.erase(entry.first);
    require(keysOf(projection.activeModelsInCreation()) == unserved);
    for (const Identity& identity : keysOf(projection.activeModelsInCreation()))
        projection.insertActiveRdModelProjection(SmartPtr<InquiryRdModelProjection>(new NamedModel(identity)));
    for (const Identity& identity : keysOf(projection.archivedModelsInCreation()))
        projection.insertArchivedRdModelProjection(SmartPtr<InquiryRdModelProjection>(new NamedModel(identity)));
    runQueued();
}

void applyChanges(const Input& input, InquiriesImpl& list, InquiriesArchive& archive)
{
    for (const auto& [key, value] : input.listChanges)
        if (erases(value))
            list.eraseKey(key);
        else
            list.setPersistantKey(key, value);
    ServerDO::Values merged = archive.values();
    for (const auto& [key, value] : input.archiveChanges)
        if (erases(value))
            merged.erase(key);
        else
            merged[key] = value;
    archive.combine(merged, "1.0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mainThread();
    const Input input = readInput(std::string(reinterpret_cast<const char*>(data), size));

    auto* services = new service::ServiceRepository;
    auto* objects = application::service::DO_Repository::createIsolated_Repository(services);
    objects->localRepository().creator().registerType<InquiriesRdModelProjection>();
    SmartPtr<InquiriesImpl> list(new InquiriesImpl);
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    list->combine(input.list, "1.0");
    archive->combine(input.archive, "1.0");
    {
        const SmartPtr<InquiriesRdModelProjection> projection = objects->createInquiriesRdModelProjection(list, archive);
        require(static_cast<bool>(projection));
        require(asSet(projection->getActiveInquiriesToAdd()) == asSet(list->inquiryTreatments()));
        require(asSet(projection->getArchivedInquiriesToAdd()) == asSet(archive->inquiryIdentities()));
        require(projection->getActiveInquiriesToRemove().empty() && projection->getArchivedInquiriesToRemove().empty());
        requireOrderedDifferences(*projection, *list, *archive);

        synchroniseAndAnswer(*projection, *list);
        requireModelsMatch(*projection, *list, *archive);

        applyChanges(input, *list, *archive);
        requireOrderedDifferences(*projection, *list, *archive);
        synchroniseAndAnswer(*projection, *list);
        requireModelsMatch(*projection, *list, *archive);

        const Identities all = projection->getAllInquiryIdentities();
        if (!all.empty())
            projection->findOrCreateActiveInquiry(InquiryIdentity(all.front()), {}, {});
        projection->onShutdownBegin();
    }
    runQueued();
    delete objects;
    delete services;
    return 0;
}
