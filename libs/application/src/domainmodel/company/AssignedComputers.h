#pragma once
// The server record of the computers assigned to a company account as Rareri-Dozas: one
// entry per computer under "AssignedComputer~" and its identity, and the set of directories
// the company sorts them into under "HierarchyDirectories~" and this record's identity.
// Entries are not cached: each operation decodes them from the record anew (an unreadable
// entry is skipped). Created by the domain-object creator; owner thread (the main thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/company/AssignedComputer.h"

#include <set>
#include <vector>

namespace application::dm {

class CompanyAccount;

class AssignedComputers : public ServerDO {
public:
    using Hierarchy = AssignedComputer::Hierarchy;
    using Directories = std::set<Hierarchy>;
    using Entries = std::vector<SmartPtr<AssignedComputer>>;

    // Earlier creation first; in the same millisecond the smaller identity text.
    struct ComputerSorterByDate {
        bool operator()(const SmartPtr<AssignedComputer>& a, const SmartPtr<AssignedComputer>& b) const;
    };

    static std::string type() { return "AssignedComputers"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // A new entry preset from the company's defaults (the account may be empty); nothing
    // when the computer has one, or when the record has no service registry (the creating
    // repository binds one) to read the server's clock from.
    void addComputerIfNew(const ComputerIdentity& identity, const SmartPtr<CompanyAccount>& companyAccount);
    bool has(const ComputerIdentity& identity) const;
    void removeComputer(const ComputerIdentity& identity);
    SmartPtr<AssignedComputer> findByComputerIdentity(const ComputerIdentity& identity) const;
    Entries assignedComputers() const;
    void update(const SmartPtr<AssignedComputer>& entry);

    // Empty when absent or unreadable.
    Directories hierarchyDirectories() const;
    void update(const Directories& directories);
    void addHierarchyDirectory(const Hierarchy& directory);
    // The directory, every directory below it and every computer in them.
    void removeHierarchyDirectory(const Hierarchy& directory);
    // Moves the directory with everything below it and its computers.
    void renameHierarchyDirectory(const Hierarchy& from, const Hierarchy& to);

    void removeAssignedComputersWithin(const Hierarchy& directory);
    void removeHierarchyStartingWith(const Hierarchy& directory);
    // Renames the directories.
    void renameInAssignedComputers(const Hierarchy& from, const Hierarchy& to);
    // Moves the computers.
    void renameInAllAssignedComputer(const Hierarchy& from, const Hierarchy& to);

private:
    std::string directoriesKey() const;
};

} // namespace application::dm
