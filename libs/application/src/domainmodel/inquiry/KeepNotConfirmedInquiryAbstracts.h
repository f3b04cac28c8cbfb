#pragma once
// Keeps the summaries of ended support cases until the customer confirms them, also across
// starts of the module: each one lives in the per-user store under an identifier of its own,
// and the store is the only place that knows them. While at least one waits, the module's
// one-time autostart stays enabled, so that the next login shows the summaries again. One
// local object per process, owned by the main thread; only the confirm callback may be
// invoked elsewhere.

#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/UUID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <deque>
#include <string>

namespace application::dm {

class Configuration;
class InquiryAbstractValue;

class KeepNotConfirmedInquiryAbstracts : public DomainObjectTraits<1>,
                                         public hx::delegate::CallBack,
                                         public DO_Shortcuts {
public:
    ~KeepNotConfirmedInquiryAbstracts() override;

    static std::string type() { return "KeepNotConfirmedInquiryAbstracts"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    // Brings the autostart in line with the summaries an earlier run left, on a later turn.
    void onCreationDone() override;
    void onShutdownBegin() override;

    // A supporter's access to a Rareri-Doza leaves a summary only when something was chatted;
    // every other case always does.
    static bool abstractShouldBeShown(const SmartPtr<InquiryAbstractValue>& summary);

    // Stores the summary under a new identifier; storing it twice keeps it twice.
    UUID add(const SmartPtr<InquiryAbstractValue>& summary);
    SmartPtr<InquiryAbstractValue> find(const UUID& id) const;
    // Drops the summary; an identifier that is not kept changes nothing in the store.
    void confirmAbstract(const UUID& id);
    void onConfirmAbstract(const UUID& id);
    // Confirms that summary when invoked: at once on the owner thread, posted to it from
    // any other.
    boost::function<void()> confirmAbstractEvent(const UUID& id);

    // The identifiers of the kept summaries in the store's order.
    std::deque<UUID> abtracts() const;
    bool hasAbtracts() const;
    SmartPtr<Configuration> configuration() const;

    // Enables the one-time autostart while summaries are kept, disables it otherwise.
    void verifyAutostartConfiguration();
    void forewardChanges();
};

} // namespace application::dm
