#pragma once
// Makes the entry a computer gets when it joins the assigned computers of a company account,
// preset from the company's Rareri-Doza defaults (IO-device policy, access policy, post-session
// behaviour); without a company account the entry is reached by password and keeps nothing
// else. Called by the assigned-computers record on its thread; synchronous, keeps no state,
// made and dropped around one call.

#include "domainmodel/company/AssignedComputer.h"
#include "smart_ptr/SmartPtr.h"

namespace service {
class ServiceRepository;
}

namespace application::dm {
class AssignedComputers;
class CompanyAccount;
} // namespace application::dm

namespace application::service {

class AssignedComputerFactory : public hx::smart_ptr::Obj {
public:
    static SmartPtr<AssignedComputerFactory> create();

    // A new entry of the computer belonging to assignedComputers, with its defaults set up.
    SmartPtr<dm::AssignedComputer> createAssignedComputer(const dm::ComputerIdentity& computerIdentity,
                                                          const SmartPtr<dm::CompanyAccount>& companyAccount,
                                                          dm::AssignedComputers* assignedComputers,
                                                          ::service::ServiceRepository& serviceRepository);
    // Presets the three policies; each step writes the entry into its record.
    void setupDefaultValues(const SmartPtr<dm::AssignedComputer>& assignedComputer,
                            const SmartPtr<dm::CompanyAccount>& companyAccount);
};

} // namespace application::service
