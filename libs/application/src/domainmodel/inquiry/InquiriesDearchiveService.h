#pragma once
// Brings one archived support case back into the company's support-case list: it reads the
// case's archive entry, has the support-case factory create the case again under its old
// identity and fill it from the entry, and answers the restored case. One object per
// restoring, made by the list read model through the repository with the list and the archive
// (in that order) and named "Dearchiver~for~" plus the case's identity; it keeps itself alive
// until it has answered. Abstract: the restoring service registers its implementation under
// the type word; while none is registered the read model answers melko_NotImplemented.
// Main thread only.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

namespace application::dm {

class Inquiries;
class InquiriesArchive;

class InquiriesDearchiveService : public DomainObjectTraits<1>, public hx::delegate::CallBack, public DO_Shortcuts {
public:
    using Restored = boost::function<void(const SmartPtr<DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "InquiriesDearchiveService"; }
    std::string getType() const override { return type(); }

    virtual void set(const SmartPtr<Inquiries>& inquiries) = 0;
    virtual void set(const SmartPtr<InquiriesArchive>& archive) = 0;
    // Exactly one answer, later: restored with the recreated case, or failed with the
    // factory's code, hx_DoesNotExists when the archive holds no entry for the case.
    virtual void startDearchiving(const InquiryIdentity& identity, const Restored& restored, const Failure& failed) = 0;
};

} // namespace application::dm
