#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"
#include "domainmodel/config/Configuration.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/values/ProductRole.h"
#include "service/Autostart.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"
#include "threading/Threads.h"

namespace application::dm {

KeepNotConfirmedInquiryAbstracts::~KeepNotConfirmedInquiryAbstracts()
{
    disconnect_all();
}

void KeepNotConfirmedInquiryAbstracts::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
    hx::delegate::signal<void()> check;
    check.connect(this, &KeepNotConfirmedInquiryAbstracts::verifyAutostartConfiguration);
    hx::threading::post2current(hx::delegate::makeFunctorBox(check));
}

void KeepNotConfirmedInquiryAbstracts::onShutdownBegin()
{
    disconnect_all();
    mWaiting.clear();
    DomainObjectTraits::onShutdownBegin();
}

bool KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(const SmartPtr<InquiryAbstractValue>& summary)
{
    return summary->reasonOfCreation != SessionForRemoteHostAccess || !summary->chatRecord.empty();
}

UUID KeepNotConfirmedInquiryAbstracts::add(const SmartPtr<InquiryAbstractValue>& summary)
{
    const UUID id = configuration()->saveInquiryAbstract(summary);
    if (!id.empty() && summary) {
        mWaiting[id] = Waiting{summary, summary->chatRecord.size()};
        summary->getChangeEvent().connect(this, &KeepNotConfirmedInquiryAbstracts::rewriteGrown,
                                          hx::threading::currentThreadInfo());
    }
    forewardChanges();
    return id;
}

SmartPtr<InquiryAbstractValue> KeepNotConfirmedInquiryAbstracts::find(const UUID& id) const
{
    return configuration()->loadInquiryAbstract(id);
}

void KeepNotConfirmedInquiryAbstracts::confirmAbstract(const UUID& id)
{
    stopWaitingFor(id);
    configuration()->removeInquiryAbstract(id);
    forewardChanges();
}

void KeepNotConfirmedInquiryAbstracts::rewriteGrown()
{
    for (auto& [id, waiting] : mWaiting) {
        const std::size_t postings = waiting.summary->chatRecord.size();
        if (postings == waiting.writtenPostings)
            continue;
        configuration()->rewriteInquiryAbstract(id, waiting.summary);
        waiting.writtenPostings = postings;
    }
}

void KeepNotConfirmedInquiryAbstracts::stopWaitingFor(const UUID& id)
{
    const auto found = mWaiting.find(id);
    if (found == mWaiting.end())
        return;
    const SmartPtr<InquiryAbstractValue> summary = found->second.summary;
    mWaiting.erase(found);
    if (isWaiting(summary))
        return;
    summary->getChangeEvent().disconnect(this);
    summary->stopFollowingChat();
}

bool KeepNotConfirmedInquiryAbstracts::isWaiting(const SmartPtr<InquiryAbstractValue>& summary) const
{
    for (const auto& entry : mWaiting)
        if (entry.second.summary == summary)
            return true;
    return false;
}

void KeepNotConfirmedInquiryAbstracts::onConfirmAbstract(const UUID& id)
{
    confirmAbstract(id);
}

boost::function<void()> KeepNotConfirmedInquiryAbstracts::confirmAbstractEvent(const UUID& id)
{
    hx::delegate::signal1<const UUID&> confirm;
    confirm.connect(this, &KeepNotConfirmedInquiryAbstracts::onConfirmAbstract, hx::threading::currentThreadInfo());
    return hx::delegate::makeABind(confirm, id);
}

std::deque<UUID> KeepNotConfirmedInquiryAbstracts::abtracts() const
{
    return configuration()->inquiryAbstracts();
}

bool KeepNotConfirmedInquiryAbstracts::hasAbtracts() const
{
    return !abtracts().empty();
}

SmartPtr<Configuration> KeepNotConfirmedInquiryAbstracts::configuration() const
{
    return objectRepository()->instance<Configuration>();
}

void KeepNotConfirmedInquiryAbstracts::verifyAutostartConfiguration()
{
    if (!hasAbtracts())
        return ::service::Autostart::disableOnce();
    const SmartPtr<ProductRole> role = objectRepository()->instance<ProductRole>();
    ::service::Autostart::enableOnce(serviceRepository(), role ? role->role() : melko::roleUndefined,
                                     configuration()->getGlobalUpdateAddress().toString());
}

void KeepNotConfirmedInquiryAbstracts::forewardChanges()
{
    verifyAutostartConfiguration();
    notifyChange();
}

} // namespace application::dm
