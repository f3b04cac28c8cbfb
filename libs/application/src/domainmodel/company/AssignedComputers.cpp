#include "domainmodel/company/AssignedComputers.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "service/private/AssignedComputerFactory.h"

namespace application::dm {

namespace {

const char* const cEntryWord = "AssignedComputer";
const char* const cDirectoriesWord = "HierarchyDirectories";

std::string entryKey(const ComputerIdentity& identity)
{
    return ServerDO::createKey(cEntryWord, identity);
}

} // namespace

bool AssignedComputers::ComputerSorterByDate::operator()(const SmartPtr<AssignedComputer>& a,
                                                         const SmartPtr<AssignedComputer>& b) const
{
    if (a->creationTime == b->creationTime)
        return static_cast<const std::string&>(a->computerIdentity) <
               static_cast<const std::string&>(b->computerIdentity);
    return a->creationTime < b->creationTime;
}

void AssignedComputers::onCreationDone()
{
    ServerDO::onCreationDone();
}

void AssignedComputers::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

// Entries ---------------------------------------------------------------------------------------

AssignedComputers::Entries AssignedComputers::assignedComputers() const
{
    std::set<SmartPtr<AssignedComputer>, ComputerSorterByDate> sorted;
    for (const std::string& key : get()) {
        if (partFromKey(key, 0) != cEntryWord)
            continue;
        SmartPtr<AssignedComputer> entry(new AssignedComputer);
        if (!readValue(get(key), entry.get()))
            continue;
        entry->owner = const_cast<AssignedComputers*>(this);
        sorted.insert(entry);
    }
    return Entries(sorted.begin(), sorted.end());
}

SmartPtr<AssignedComputer> AssignedComputers::findByComputerIdentity(const ComputerIdentity& identity) const
{
    for (const SmartPtr<AssignedComputer>& entry : assignedComputers())
        if (static_cast<const std::string&>(entry->computerIdentity) == identity)
            return entry;
    return {};
}

bool AssignedComputers::has(const ComputerIdentity& identity) const
{
    return static_cast<bool>(findByComputerIdentity(identity));
}

void AssignedComputers::addComputerIfNew(const ComputerIdentity& identity,
                                         const SmartPtr<CompanyAccount>& companyAccount)
{
    if (findByComputerIdentity(identity) || !serviceRepository())
        return;
    SmartPtr<service::AssignedComputerFactory> factory = service::AssignedComputerFactory::create();
    SmartPtr<AssignedComputer> entry =
        factory->createAssignedComputer(identity, companyAccount, this, *serviceRepository());
    setPersistantKeyAsValue(entryKey(identity), *entry);
}

void AssignedComputers::removeComputer(const ComputerIdentity& identity)
{
    eraseKey(entryKey(identity));
}

void AssignedComputers::update(const SmartPtr<AssignedComputer>& entry)
{
    if (entry)
        setPersistantKeyAsValue(entryKey(entry->computerIdentity), *entry);
}

// Directories -----------------------------------------------------------------------------------

std::string AssignedComputers::directoriesKey() const
{
    return createKey(cDirectoriesWord, getIdentity());
}

AssignedComputers::Directories AssignedComputers::hierarchyDirectories() const
{
    Directories directories;
    getAsValue(&directories, directoriesKey());
    return directories;
}

void AssignedComputers::update(const Directories& directories)
{
    setPersistantKeyAsValue(directoriesKey(), directories);
}

void AssignedComputers::addHierarchyDirectory(const Hierarchy& directory)
{
    Directories directories = hierarchyDirectories();
    directories.insert(directory);
    update(directories);
}

void AssignedComputers::removeHierarchyDirectory(const Hierarchy& directory)
{
    removeAssignedComputersWithin(directory);
    removeHierarchyStartingWith(directory);
}

void AssignedComputers::renameHierarchyDirectory(const Hierarchy& from, const Hierarchy& to)
{
    renameInAssignedComputers(from, to);
    renameInAllAssignedComputer(from, to);
}

void AssignedComputers::removeAssignedComputersWithin(const Hierarchy& directory)
{
    for (const SmartPtr<AssignedComputer>& entry : assignedComputers())
        if (entry->hierarchy.startWith(directory))
            removeComputer(entry->computerIdentity);
}

void AssignedComputers::removeHierarchyStartingWith(const Hierarchy& directory)
{
    Directories kept;
    for (const Hierarchy& each : hierarchyDirectories())
        if (!each.startWith(directory))
            kept.insert(each);
    update(kept);
}

void AssignedComputers::renameInAssignedComputers(const Hierarchy& from, const Hierarchy& to)
{
    Directories renamed;
    for (Hierarchy each : hierarchyDirectories()) {
        if (each.startWith(from))
            each.replace(from, to);
        renamed.insert(each);
    }
    update(renamed);
}

void AssignedComputers::renameInAllAssignedComputer(const Hierarchy& from, const Hierarchy& to)
{
    for (const SmartPtr<AssignedComputer>& entry : assignedComputers())
        if (entry->hierarchy.startWith(from)) {
            entry->hierarchy.replace(from, to);
            update(entry);
        }
}

} // namespace application::dm
