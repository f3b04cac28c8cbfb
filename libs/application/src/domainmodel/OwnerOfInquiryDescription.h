#pragma once
// Who a support case is assigned to: the supporter's user identity. A counted value made by
// the support case that holds the assignment; any thread.

#include "domainmodel/TypedIdentities.h"
#include "smart_ptr/SmartPtr.h"

namespace application::dm {

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
    explicit OwnerOfInquiryDescription(const UserIdentity& user) : mUser(user) {}
    UserIdentity userIdentity() const { return mUser; }

private:
    UserIdentity mUser;
};

} // namespace application::dm
