#pragma once
// Keeps the supporter's description in the support cases reserved for him up to date: on every
// change of the supporter's display name it writes his current description into each such
// case of the company's list read model, in ascending order of the case identities, and after
// the first of these passes it calls its creator's success callback, once. Made with the read
// model, the supporter and the callback by DO_Repository::createInquiriesRefreshService; it
// holds itself and follows the supporter until the repository shuts down. Main thread only.

#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class InquiriesRdModelProjection;
class Supporter;

class InquiriesRefreshService : public DomainObjectTraits<1>, public hx::delegate::CallBack, public DO_Shortcuts {
public:
    using Done = boost::function<void()>;

    ~InquiriesRefreshService() override;

    static std::string type() { return "InquiriesRefreshService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // All three before the creation completes.
    void set(const SmartPtr<InquiriesRdModelProjection>& projection);
    void set(const SmartPtr<Supporter>& supporter);
    void set(const Done& success);
    // Holds itself, follows the supporter and the repository's shutdown, and has the supporter
    // announce a change so the first pass runs from the queue. Without a read model or a
    // supporter it follows nothing and holds nothing.
    void onCreationDone() override;
    // Stops following and lets go of itself.
    void onShutdownBegin() override;

    // One refresh pass when the display name differs from the last one seen.
    void onSupporterChanged();
    void notifySuccessOnlyOnce();

private:
    SmartPtr<InquiriesRdModelProjection> mProjection;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<InquiriesRefreshService> mSelf;
    Done mSuccess;
    std::string mLastDisplayName;
};

} // namespace application::dm
