#pragma once
// Keeps the summaries of ended support cases until the customer confirms them, also across
// starts of the module: each one lives in the per-user store under an identifier of its own,
// and the store is the only place that knows them. A summary added here that still takes
// postings of its case's chat is written again as it grows, until it is confirmed, so that
// the store holds what the customer sees. While at least one waits, the module's
// one-time autostart stays enabled, so that the next login shows the summaries again. One
// local object per process, owned by the main thread; only the confirm callback may be
// invoked elsewhere.

#include "delegate/CallBack.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/UUID.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstddef>
#include <deque>
#include <map>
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
    // Drops the summary, which no longer follows its chat once no other identifier keeps it;
    // an identifier that is not kept changes nothing in the store.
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

private:
    struct Waiting {
        SmartPtr<InquiryAbstractValue> summary;
        std::size_t writtenPostings = 0;
    };

    // Writes again each summary added here whose chat record grew since it was written.
    void rewriteGrown();
    void stopWaitingFor(const UUID& id);
    bool isWaiting(const SmartPtr<InquiryAbstractValue>& summary) const;

    std::map<UUID, Waiting> mWaiting;
};

} // namespace application::dm
